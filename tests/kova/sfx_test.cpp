// The sound helpers over a real mixer on OpenAL Soft's null backend, with WAV and Ogg files in
// the temporary data folder: which file an effect number loads, the channel round-robin, the
// random rate, volume and pan, and the music calls with their state.
#include <functional>
#include <string>
#include <vector>

#include "kova/sfx.h"
#include "tests/kova/device_fixture.h"

namespace {

// Fixture over DeviceTest, whose `dir` holds the temporary data folder and whose `audio` records
// every mixer call. Tests clear `audio->calls` before each action so that `Of` and `Ops` see only
// that action's calls.
class SfxTest : public DeviceTest {
 protected:
  static constexpr int kRate = 8000;

  // A mono 16-bit tone of the given length written to data/<name>.
  void WriteWav(const std::string& name, double seconds = 0.1) {
    // The length is truncated to whole frames: the default 0.1 s gives 800 frames, and 3 s gives
    // 24000.
    const int frames = static_cast<int>(seconds * kRate);
    dir.Write("data/" + name, PcmWav(1, kRate, 16, ToneBytes({440}, kRate, frames, 16)));
  }
  // The -1 stays if the query writes nothing. It reads the OpenAL source behind a mixer channel,
  // so the tests check what reached OpenAL and not only what the mixer was asked.
  ALfloat SourceFloat(int channel, ALenum param) {
    ALfloat v = -1;
    alGetSourcef(audio->channels[channel].source, param, &v);
    return v;
  }
  // One step of the 32-bit linear congruential generator; unsigned wraparound gives the modulo.
  // Comparing `kx_random_Seed` with it shows that exactly one number was drawn.
  static uint32_t Step(uint32_t seed) { return seed * 1664525u + 1013904223u; }
};

// [SECTION] Effects

TEST_F(SfxTest, LoadSfxReadsTheFileOfTheNumber) {
  // Numbers below 70 are written under 522/sfx and numbers from 70 up under common, each with
  // three digits. 007 is left out so that one load fails.
  for (const char* file :
       {"522/sfx/000.wav", "522/sfx/003.wav", "522/sfx/009.wav", "522/sfx/010.wav",
        "522/sfx/069.wav", "common/070.wav", "common/096.wav", "common/099.wav"}) {
    WriteWav(file);
  }
  // A number of -1 takes the slot's own number, so slot 10 asks for 010. Numbers 100 and -2 ask
  // the mixer for nothing.
  const struct {
    int slot, number;
    const char* file;  // asked of the mixer; "" for none
    bool loads;
  } cases[] = {
      {3, -1, "522/sfx/003.wav", true},
      {0, 9, "522/sfx/009.wav", true},
      {9, 0, "522/sfx/000.wav", true},
      {10, -1, "522/sfx/010.wav", true},
      {69, 69, "522/sfx/069.wav", true},
      {4, 70, "common/070.wav", true},
      {96, -1, "common/096.wav", true},
      {99, 99, "common/099.wav", true},
      {7, 7, "522/sfx/007.wav", false},  // no such file
      {11, 100, "", false},
      {12, -2, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + " number " + std::to_string(c.number));
    // A fresh sound in the slot shows that a failed or skipped load leaves the slot null rather
    // than keeping what was there.
    kx_kova_KOVA_SFX[c.slot] = gc_new<c_Sound>()->m_new2();  // emptied first in every case
    audio->calls.clear();
    EXPECT_EQ(kx_kova_LoadSFX(c.slot, c.number), 0);
    const auto asked = audio->Of("LoadSample");
    if (*c.file) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].path, std::string("tandem://data/") + c.file);
    } else {
      EXPECT_EQ(asked.size(), 0u);
    }
    c_Sound* sound = kx_kova_KOVA_SFX[c.slot];
    EXPECT_EQ(sound != nullptr, c.loads);
    if (sound) {
      // A loaded sound owns a real OpenAL buffer, not just a recorded call.
      EXPECT_TRUE(alIsBuffer(sound->m_sample->alBuffer));
    }
  }
  // Slots outside the table are ignored.
  audio->calls.clear();
  // `kSoundSlots` is one past the last slot, so this call and the one with -1 fall outside the
  // table.
  kx_kova_LoadSFX(kSoundSlots, 3);
  kx_kova_LoadSFX(-1, 3);
  EXPECT_EQ(audio->Ops(), "");
}

TEST_F(SfxTest, EffectsTakeTheChannelsInTurnAndTheThirtyThirdCutsOffTheFirst) {
  // A 3 s tone is still playing when the turn comes back to its channel 32 plays later.
  WriteWav("522/sfx/001.wav", 3);  // still sounding when the round comes back
  kx_kova_LoadSFX(1, -1);
  audio->calls.clear();
  for (int i = 0; i < 33; ++i) kx_kova_PlaySFX(1);
  std::vector<int> channels;
  for (const auto& call : audio->Of("PlaySample")) channels.push_back(call.channel);
  std::vector<int> expected;
  // Each play first moves the turn on by one: it starts at channel 1, runs to 31, wraps to 0, then
  // comes to 1 again. Channel 0 was never used before, so it needs no stop.
  for (int c = 1; c <= 31; ++c) expected.push_back(c);
  expected.push_back(0);
  expected.push_back(1);
  EXPECT_EQ(channels, expected);
  const auto stops = audio->Of("StopChannel");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].channel, 1);
  // The stop comes right before the 33rd play.
  const std::string ops = audio->Ops();
  // Each play sends PlaySample, SetRate, SetVolume and SetPan in that order.
  EXPECT_TRUE(ops.ends_with("SetPan StopChannel PlaySample SetRate SetVolume SetPan")) << ops;
  EXPECT_EQ(kx_kova_KOVA_LChan, 1);
  EXPECT_EQ(audio->ChannelState(1), kChannelPlaying);
  EXPECT_EQ(audio->channels[1].flags, 0);

  // An empty slot plays nothing and leaves the turn where it was.
  audio->calls.clear();
  // Slot 50 was never loaded and the other two are outside the table.
  for (const int slot : {50, kSoundSlots, -1}) kx_kova_PlaySFX(slot);
  EXPECT_EQ(audio->Ops(), "");
  EXPECT_EQ(kx_kova_KOVA_LChan, 1);
}

TEST_F(SfxTest, TheRateIsRandomBelowSlot91AndClampedWhenGiven) {
  for (const char* file : {"522/sfx/003.wav", "common/090.wav", "common/091.wav", "common/096.wav"})
    WriteWav(file);
  for (const int slot : {3, 90, 91, 96}) kx_kova_LoadSFX(slot, -1);
  // A sentinel that marks cases whose expected rate is computed from the seed, not written in the
  // table.
  const float kDrawn = -2;  // the rate follows from the seed's next step
  const struct {
    const char* name;
    int slot;
    float rate;
    uint32_t seed;
    bool advances;
    float played;
  } cases[] = {
      {"slot 96, random", 96, -1, 1234, true, 1},
      {"slot 91, random", 91, -1, 77, true, 1},
      {"slot 90, random", 90, -1, 1234, true, kDrawn},
      {"slot 3, random", 3, -1, 0xDEADBEEF, true, kDrawn},
      {"slot 3, random from seed 0", 3, -1, 0, true, kDrawn},
      {"given 1.5", 3, 1.5f, 5, false, 1.5f},
      {"given 5", 3, 5, 5, false, 3},
      {"given 0.1", 3, 0.1f, 5, false, 0.4f},
      {"given 0", 96, 0, 5, false, 0.4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kx_random_Seed = c.seed;
    audio->calls.clear();
    kx_kova_PlaySFX(c.slot, c.rate);
    EXPECT_EQ(kx_random_Seed, c.advances ? Step(c.seed) : c.seed);
    // The top 24 bits of the next seed give a fraction in [0, 1), which is scaled to [0.7, 1.3).
    // From seed 0, the next seed is 1013904223, and shifting it right by 8 gives 3960563. Dividing
    // that by 2^24 gives about 0.23607, so the rate is about 0.8416.
    const float expected =
        c.played == kDrawn ? 0.7f + 0.59999996f * (Step(c.seed) >> 8) / 16777216.0f : c.played;
    const auto rates = audio->Of("SetRate");
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_FLOAT_EQ(rates[0].value, expected);
    // The rate sent to the mixer is also the pitch on the source of the channel just used.
    EXPECT_FLOAT_EQ(SourceFloat(kx_kova_KOVA_LChan, AL_PITCH), expected);
  }

  // An empty slot still draws.
  kx_random_Seed = 99;
  // Slots 91 and up play at rate 1, and a given rate is clamped to [0.4, 3] without a draw. Even
  // an empty slot draws a number, though.
  kx_kova_PlaySFX(50);
  EXPECT_EQ(kx_random_Seed, Step(99));

  // Random rates cover 0.7 up to just under 1.3.
  kx_random_Seed = 1234;
  audio->calls.clear();
  for (int i = 0; i < 500; ++i) kx_kova_PlaySFX(3);
  float low = 2, high = 0;
  for (const auto& call : audio->Of("SetRate")) {
    ASSERT_GE(call.value, 0.7f);
    ASSERT_LT(call.value, 1.3f);
    low = std::min(low, call.value);
    high = std::max(high, call.value);
  }
  // 500 draws come close to both ends of the range, which shows that the scale is not narrowed.
  EXPECT_LT(low, 0.75f);
  EXPECT_GT(high, 1.25f);
}

TEST_F(SfxTest, VolumeFollowsTheEffectsOptionAndPanIsClamped) {
  WriteWav("522/sfx/002.wav");
  kx_kova_LoadSFX(2, -1);
  const struct {
    int option;
    float volume, pan;
    float gain, pan_sent;
    int option_after;
  } cases[] = {
      {5, 0.99f, 0, 0.495f, 0, 5},    {12, 0.99f, 0.5f, 0.99f, 0.5f, 10},
      {-2, 0.5f, -0.5f, 0, -0.5f, 0}, {10, 1.5f, 2, 0.99f, 1, 10},
      {10, -0.5f, -3, 0, -1, 10},     {3, 0.5f, 1, 0.15f, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("option " + std::to_string(c.option) + " volume " + std::to_string(c.volume));
    kx_kova_KOVA_Set[kSetEffectsVolume] = c.option;
    audio->calls.clear();
    kx_kova_PlaySFX(2, 1, c.volume, c.pan);
    EXPECT_EQ(kx_kova_KOVA_Set[kSetEffectsVolume], c.option_after);
    const auto volumes = audio->Of("SetVolume");
    const auto pans = audio->Of("SetPan");
    ASSERT_EQ(volumes.size(), 1u);
    ASSERT_EQ(pans.size(), 1u);
    EXPECT_FLOAT_EQ(volumes[0].value, c.gain);
    EXPECT_FLOAT_EQ(SourceFloat(kx_kova_KOVA_LChan, AL_GAIN), c.gain);
    EXPECT_FLOAT_EQ(pans[0].value, c.pan_sent);
  }
  // The option is kept in range even when nothing plays.
  kx_kova_KOVA_Set[kSetEffectsVolume] = 12;
  kx_kova_PlaySFX(50);
  EXPECT_EQ(kx_kova_KOVA_Set[kSetEffectsVolume], 10);
}

TEST_F(SfxTest, WithoutAMixerNothingLoadsOrPlays) {
  WriteWav("522/sfx/003.wav");
  kx_kova_LoadSFX(3, -1);
  // With no mixer, loads and plays make no calls and slot 4 stays null. The music flag is still
  // set and cleared, so it follows the calls and not any mixer.
  kx_audio_device = nullptr;
  kx_kova_LoadSFX(4, 3);
  EXPECT_EQ(static_cast<c_Sound*>(kx_kova_KOVA_SFX[4]), nullptr);
  kx_kova_PlaySFX(3);
  kx_kova_PlayTune(String("Retaliation"), 1);
  EXPECT_EQ(kx_kova_KOVA_MusicPlaying, 1);
  kx_kova_PauseTune();
  kx_kova_StopTune();
  EXPECT_EQ(kx_kova_KOVA_MusicPlaying, 0);
  kx_audio_device = audio;
  // Only the load made while the mixer was set was recorded.
  EXPECT_EQ(audio->Ops(), "LoadSample");
}

// [SECTION] Music

TEST_F(SfxTest, PlayTuneReadsTheNamedTrackAndMinusOneRestartsTheLast) {
  ASSERT_FALSE(dir.WriteOgg("data/522/sfx/Retaliation.ogg", {441}, 22050, 44100).empty());
  // An option of 12 is clamped to 10 and written back; at 10 the music volume sent is 0.999.
  kx_kova_KOVA_Set[kSetMusicVolume] = 12;
  const struct {
    const char* name;
    int flags;
    std::string ops;
    const char* path;  // of PlayMusic; "" when not called
    int state;         // kx_kova_KOVA_MusicPlaying after
    const char* last;  // kx_kova_KOVA_LastTune after
    int channel;       // the music channel's state after
  } cases[] = {
      {"-1", 1, "PlayMusic SetMusicVolume", "tandem://data/522/sfx/-1.ogg", 1, "-1",
       kChannelStopped},
      {"Retaliation", 1, "StopMusic PlayMusic SetMusicVolume",
       "tandem://data/522/sfx/Retaliation.ogg", 1, "Retaliation", kChannelPlaying},
      {"-1", 0, "StopMusic PlayMusic SetMusicVolume", "tandem://data/522/sfx/Retaliation.ogg", 1,
       "Retaliation", kChannelPlaying},
      {"", 1, "", "", 1, "Retaliation", kChannelPlaying},
      {"Missing", 1, "StopMusic PlayMusic SetMusicVolume", "tandem://data/522/sfx/Missing.ogg", 1,
       "Missing", kChannelStopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.name + "\"");
    audio->calls.clear();
    kx_kova_PlayTune(String(c.name), c.flags);
    EXPECT_EQ(audio->Ops(), c.ops);
    const auto plays = audio->Of("PlayMusic");
    if (*c.path) {
      ASSERT_EQ(plays.size(), 1u);
      EXPECT_EQ(plays[0].path, c.path);
      // The flags pass through as PlayMusic's value.
      EXPECT_EQ(plays[0].value, c.flags);
      EXPECT_FLOAT_EQ(audio->Of("SetMusicVolume")[0].value, 0.999f);
    }
    EXPECT_EQ(kx_kova_KOVA_MusicPlaying, c.state);
    EXPECT_EQ(kx_kova_KOVA_LastTune.ToUtf8(), c.last);
    EXPECT_EQ(audio->MusicState(), c.channel);
  }
  EXPECT_EQ(kx_kova_KOVA_Set[kSetMusicVolume], 10);
}

TEST_F(SfxTest, PauseAndResumeActOnlyFromTheirState) {
  ASSERT_FALSE(dir.WriteOgg("data/522/sfx/Retaliation.ogg", {441}, 22050, 44100).empty());
  const auto play = [] { kx_kova_PlayTune(String("Retaliation"), 1); };
  const struct {
    const char* name;
    std::function<void()> call;
    std::string ops;
    // The flag is 0 when stopped, 1 when playing and 2 when paused. Pausing acts only from 1 and
    // resuming only from 2, while stopping always calls StopMusic.
    int state, channel;  // the flag and the music channel after
  } steps[] = {
      {"resume at start", [] { kx_kova_ResumeTune(); }, "", 0, kChannelStopped},
      {"pause at start", [] { kx_kova_PauseTune(); }, "", 0, kChannelStopped},
      {"stop at start", [] { kx_kova_StopTune(); }, "StopMusic", 0, kChannelStopped},
      {"play", play, "PlayMusic SetMusicVolume", 1, kChannelPlaying},
      {"resume while playing", [] { kx_kova_ResumeTune(); }, "", 1, kChannelPlaying},
      {"pause", [] { kx_kova_PauseTune(); }, "PauseMusic", 2, kChannelPaused},
      {"pause again", [] { kx_kova_PauseTune(); }, "", 2, kChannelPaused},
      {"resume", [] { kx_kova_ResumeTune(); }, "ResumeMusic", 1, kChannelPlaying},
      {"pause", [] { kx_kova_PauseTune(); }, "PauseMusic", 2, kChannelPaused},
      {"play while paused", play, "StopMusic PlayMusic SetMusicVolume", 1, kChannelPlaying},
      {"stop", [] { kx_kova_StopTune(); }, "StopMusic", 0, kChannelStopped},
      {"resume after stop", [] { kx_kova_ResumeTune(); }, "", 0, kChannelStopped},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    audio->calls.clear();
    s.call();
    EXPECT_EQ(audio->Ops(), s.ops);
    EXPECT_EQ(kx_kova_KOVA_MusicPlaying, s.state);
    EXPECT_EQ(audio->MusicState(), s.channel);
  }
}

}  // namespace
