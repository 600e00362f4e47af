// Sound effects on a round-robin of the mixer's 32 effect channels, with a random pitch per
// play by default, and the one music track; both scaled by the volume options. Channel
// control goes to the mixer directly; loading and starting music go through the sound module.
// Without a mixer (before the game has started) nothing loads and nothing plays.
#include "kova/sfx.h"

#include <algorithm>

#include "host/game.h"
#include "kova/random.h"

namespace {

constexpr int kChannels = gxtkAudio::kEffectChannels;
constexpr int kOwnSlot = -1;            // LoadSFX's number that means the slot's own
constexpr int kSingleDigitSounds = 10;  // numbers below this get two leading zeros
constexpr float kRandomRate = -1;       // PlaySFX's rate that asks for a random one
constexpr int kLastVariedSlot = 90;     // slots above this always play at rate 1
constexpr float kRandomRateLow = 0.7f;  // random rates cover [0.7, 1.3)
constexpr float kRandomRateSpan = 0.59999996f;
constexpr float kRateMin = 0.4f, kRateMax = 3;  // pitch factor
constexpr float kEffectVolumeMax = 0.99f;
constexpr float kGainPerStep = 0.1f;          // effects option 10 keeps the volume as asked
constexpr float kMusicGainPerStep = 0.0999f;  // music option 10 gives 0.999
constexpr int kVolumeSteps = 10;              // options run 0..10

int ClampedOption(int slot) {
  int& option = kx_kova_KOVA_Set[slot];
  option = std::clamp(option, 0, kVolumeSteps);
  return option;
}

// The data path of sound file `number` (0..99).
String SoundPath(int number) {
  if (number >= kCommonSounds) return String("common/0") + String(number) + ".wav";
  const String game = String(kx_kova_KOVA_GameNum);
  const char* folder = number < kSingleDigitSounds ? "/sfx/00" : "/sfx/0";
  return game + folder + String(number) + ".wav";
}

// The data path of the named track.
String TunePath(const String& name) {
  return String(kx_kova_KOVA_GameNum) + "/sfx/" + name + ".ogg";
}

}  // namespace

void (*kx_kova_sfxObserver)(int slot) = nullptr;

int KovaEffectsVolume() { return ClampedOption(kSetEffectsVolume); }

void KovaApplyMusicVolume() {
  const int music = ClampedOption(kSetMusicVolume);
  if (kx_audio_device) kx_audio_SetMusicVolume(music * kMusicGainPerStep);
}

// [SECTION] Effects

int kx_kova_LoadSFX(int slot, int number) {
  if (slot < 0 || slot >= kSoundSlots) return 0;
  kx_kova_KOVA_SFX[slot] = nullptr;
  if (number == kOwnSlot) number = slot;
  if (number < 0 || number >= kSoundSlots || !kx_audio_device) return 0;
  kx_kova_KOVA_SFX[slot] = kx_audio_LoadSound(SoundPath(number));
  return 0;
}

int kx_kova_PreloadSFX(int number) {
  if (number < 0 || number >= kSoundSlots || !kx_audio_device || !KXGame::_game) return 0;
  KXGame::_game->PreloadAudioData(kx_data_FixDataPath(SoundPath(number)));
  return 0;
}

int kx_kova_PlaySFX(int slot, float rate, float volume, float pan) {
  if (rate == kRandomRate) {
    // The generator advances on every random-rate play, also for the slots that do not vary.
    const float draw = kx_random_Next();
    rate = slot > kLastVariedSlot ? 1 : kRandomRateLow + kRandomRateSpan * draw;
  }
  rate = std::clamp(rate, kRateMin, kRateMax);
  volume = std::clamp(volume, 0.0f, kEffectVolumeMax);
  pan = std::clamp(pan, -1.0f, 1.0f);
  const int option = KovaEffectsVolume();

  c_Sound* sound = slot >= 0 && slot < kSoundSlots ? kx_kova_KOVA_SFX[slot] : nullptr;
  gxtkAudio* audio = kx_audio_device;
  if (!sound || !audio) return 0;
  if (kx_kova_sfxObserver) kx_kova_sfxObserver(slot);

  // The oldest effect gives way when all channels are busy.
  const int channel = ((kx_kova_KOVA_LChan + 1) % kChannels + kChannels) % kChannels;
  kx_kova_KOVA_LChan = channel;
  const int state = audio->ChannelState(channel);
  if (state == kChannelPlaying || state == kChannelPaused) audio->StopChannel(channel);
  if (sound->m_sample) audio->PlaySample(sound->m_sample, channel, 0);
  audio->SetRate(channel, rate);
  audio->SetVolume(channel, volume * option * kGainPerStep);
  audio->SetPan(channel, pan);  // the mixer takes radians; -1..1 turns up to about 57 degrees
  return 0;
}

// [SECTION] Music

int kx_kova_PlayTune(String name, int flags) {
  if (name == String("-1") && kx_kova_KOVA_LastTune.Length() > 0) name = kx_kova_KOVA_LastTune;
  if (name.Length() == 0) return 0;
  kx_kova_KOVA_LastTune = name;
  const String path = TunePath(name);
  gxtkAudio* audio = kx_audio_device;
  if (kx_kova_KOVA_MusicPlaying != kMusicStopped) {
    if (audio) audio->StopMusic();
    kx_kova_KOVA_MusicPlaying = kMusicStopped;
  }
  // A file that does not load is not reported: the state says what was asked for.
  if (audio) kx_audio_PlayMusic(path, flags);
  kx_kova_KOVA_MusicPlaying = kMusicPlaying;
  KovaApplyMusicVolume();
  return 0;
}

int kx_kova_PrepareTune(String name) {
  if (name.Length() == 0 || !kx_audio_device) return 0;
  kx_audio_device->PrepareMusic(kx_data_FixDataPath(TunePath(name)));
  return 0;
}

int kx_kova_StopTune() {
  if (kx_audio_device) kx_audio_device->StopMusic();
  kx_kova_KOVA_MusicPlaying = kMusicStopped;
  return 0;
}

int kx_kova_PauseTune() {
  if (kx_kova_KOVA_MusicPlaying != kMusicPlaying) return 0;
  kx_kova_KOVA_MusicPlaying = kMusicPaused;
  if (kx_audio_device) kx_audio_device->PauseMusic();
  return 0;
}

int kx_kova_ResumeTune() {
  if (kx_kova_KOVA_MusicPlaying != kMusicPaused) return 0;
  kx_kova_KOVA_MusicPlaying = kMusicPlaying;
  if (kx_audio_device) kx_audio_device->ResumeMusic();
  return 0;
}
