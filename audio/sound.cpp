// The sound module's functions: each maps its path, if any, and forwards to the mixer.
#include "audio/sound.h"

#include <cassert>

#include "host/game.h"

// Collector root for the mixer every function here forwards to; kx_audio_Init empties it and
// kx_audio_SetAudioDevice fills it.
gc_global<gxtkAudio*> kx_audio_device;

void kx_audio_Init() { kx_audio_device = nullptr; }

namespace {

// Every function below reaches the mixer only through this, so a call before
// kx_audio_SetAudioDevice trips the assert in debug builds.
gxtkAudio* Device() {
  assert(kx_audio_device && "sound used before the game started: there is no mixer yet");
  return kx_audio_device;
}

}  // namespace

void kx_audio_SetAudioDevice(gxtkAudio* device) { kx_audio_device = device; }

c_Sound* kx_audio_LoadSound(String path) {
  // The path is mapped by the data-path rule before the mixer sees it, as in kx_audio_PlayMusic.
  gxtkSample* sample = Device()->LoadSample(kx_data_FixDataPath(path));
  // A failed load gives null, not a c_Sound with no sample.
  return sample ? gc_new<c_Sound>()->m_new(sample) : nullptr;
}

void kx_audio_PlaySound(c_Sound* sound, int channel, int flags) {
  // A null sound or sample returns before Device() is reached, so this never asserts for them.
  if (sound && sound->m_sample) Device()->PlaySample(sound->m_sample, channel, flags);
}

void kx_audio_StopChannel(int channel) { Device()->StopChannel(channel); }

void kx_audio_SetChannelVolume(int channel, float volume) { Device()->SetVolume(channel, volume); }

void kx_audio_SetChannelPan(int channel, float pan) { Device()->SetPan(channel, pan); }

void kx_audio_SetChannelRate(int channel, float rate) { Device()->SetRate(channel, rate); }

int kx_audio_PlayMusic(String path, int flags) {
  // The mixer's result is returned unchanged.
  return Device()->PlayMusic(kx_data_FixDataPath(path), flags);
}

void kx_audio_StopMusic() { Device()->StopMusic(); }

void kx_audio_PauseMusic() { Device()->PauseMusic(); }

void kx_audio_ResumeMusic() { Device()->ResumeMusic(); }

void kx_audio_SetMusicVolume(float volume) { Device()->SetMusicVolume(volume); }
