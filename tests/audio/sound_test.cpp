// The sound module over the mixer (OpenAL Soft's null backend): data paths, sounds and their
// samples, the channel and music functions, and the delegate's audio steps when the game
// starts, is suspended and resumes.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "host/platform.h"
#include "tests/audio/mixer_fixture.h"

namespace {

// Index of the music channel, used with channels[] and SourceFloat.
constexpr int kMusic = gxtkAudio::kMusicChannel;

// [SECTION] Sounds

class SoundTest : public MixerTest {
 protected:
  ALfloat SourceFloat(int channel, ALenum param) {
    // Starts at -1, a value none of the settings expect, so a query that leaves it untouched fails
    // the comparison.
    ALfloat v = -1;
    alGetSourcef(audio->channels[channel].source, param, &v);
    return v;
  }
};

TEST_F(SoundTest, LoadSoundFindsBareNamesInTheDataFolder) {
  // A bare name is looked up in the data folder beside the executable; paths are kept.
  const std::string exe = KXExecutablePath();
  // Everything up to the last '/' is the executable's folder, and "data" sits inside it.
  const std::filesystem::path data = exe.substr(0, exe.rfind('/')) + "/data";
  // The process id keeps runs that share the data folder from using the same file name.
  const std::string bare = "audio-test-" + std::to_string(getpid()) + ".wav";
  std::filesystem::create_directories(data);
  // Mono, 8000 Hz, 8-bit: the four data bytes are four frames.
  const std::string wav = PcmWav(1, 8000, 8, "abcd");
  std::ofstream(data / bare, std::ios::binary) << wav;
  dir.Write("only-here.wav", wav);
  dir.Write("LOUD.WAV", wav);
  // Same valid WAVE bytes as the files that load, so only its name makes this case fail.
  dir.Write("sound.txt", wav);
  const struct {
    std::string path;
    bool loads;
  } cases[] = {
      {bare, true},
      {dir.Path("only-here.wav"), true},
      {"only-here.wav", false},  // not in the data folder
      {dir.Path("LOUD.WAV"), true},
      {dir.Path("sound.txt"), false},
      {dir.Path("missing.wav"), false},
      {dir.Path("missing.ogg"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    c_Sound* sound = kx_audio_LoadSound(Str(c.path));
    EXPECT_EQ(sound != nullptr, c.loads);
    if (sound) {
      // A loaded sound's sample owns a live OpenAL buffer.
      EXPECT_TRUE(alIsBuffer(sound->m_sample->alBuffer));
    }
  }
  std::filesystem::remove(data / bare);
}

TEST_F(SoundTest, PlaySoundPlaysASampleAndIgnoresSoundsWithoutOne) {
  c_Sound* sound = kx_audio_LoadSound(Str(tone));
  ASSERT_NE(sound, nullptr);
  kx_audio_PlaySound(nullptr, 0, 1);
  // A new sound with no sample must be ignored, just like a null sound.
  kx_audio_PlaySound(gc_new<c_Sound>()->m_new2(), 1, 1);
  EXPECT_EQ(audio->ChannelState(0), kChannelStopped);
  EXPECT_EQ(audio->ChannelState(1), kChannelStopped);
  // Source 0 means channel 0 never got a source made for it.
  EXPECT_EQ(audio->channels[0].source, 0u) << "a null sound touched its channel";

  // The last argument is the loop flag: 1 here must set AL_LOOPING, and 0 on channel 3 must clear
  // it.
  kx_audio_PlaySound(sound, 2, 1);
  kx_audio_PlaySound(sound, 3, 0);
  EXPECT_EQ(audio->ChannelState(2), kChannelPlaying);
  EXPECT_EQ(audio->channels[2].sample.get(), sound->m_sample.get());
  ALint looping = -1;
  alGetSourcei(audio->channels[2].source, AL_LOOPING, &looping);
  EXPECT_EQ(looping, AL_TRUE);
  alGetSourcei(audio->channels[3].source, AL_LOOPING, &looping);
  EXPECT_EQ(looping, AL_FALSE);
  kx_audio_StopChannel(2);
  EXPECT_EQ(audio->ChannelState(2), kChannelStopped);
  EXPECT_EQ(SourceState(2), AL_STOPPED);
}

TEST_F(SoundTest, ChannelAndMusicFunctionsReachTheMixer) {
  const struct {
    const char* name;
    void (*call)();
    int channel;
    ALenum param;
    float value;
  } settings[] = {
      {"volume", [] { kx_audio_SetChannelVolume(4, 0.3f); }, 4, AL_GAIN, 0.3f},
      {"rate", [] { kx_audio_SetChannelRate(5, 1.5f); }, 5, AL_PITCH, 1.5f},
      {"music volume", [] { kx_audio_SetMusicVolume(0.6f); }, kMusic, AL_GAIN, 0.6f},
  };
  for (const auto& s : settings) {
    SCOPED_TRACE(s.name);
    // Each entry's lambda captures nothing, so it converts to the plain function pointer in the
    // table.
    s.call();
    EXPECT_FLOAT_EQ(SourceFloat(s.channel, s.param), s.value);
  }
  // A pan of -π/2 is expected to give x = sin(-π/2) = -1, with z near cos(-π/2) = 0.
  kx_audio_SetChannelPan(6, -1.57079632679f);
  // y and z start at 9 so that a query which writes nothing shows up as a failure.
  ALfloat x = 0, y = 9, z = 9;
  alGetSource3f(audio->channels[6].source, AL_POSITION, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, -1.0f);
  EXPECT_NEAR(z, 0.0f, 1e-6);

  // Two frequencies give a stereo file.
  const std::string music = dir.WriteOgg("music.ogg", {441, 882}, kRate, 4410);
  ASSERT_FALSE(music.empty());
  // PlayMusic returns 0 on success and -1 for a missing file or a .mp3 path.
  EXPECT_EQ(kx_audio_PlayMusic(Str(music), 1), 0);
  EXPECT_EQ(audio->MusicState(), kChannelPlaying);
  kx_audio_PauseMusic();
  EXPECT_EQ(audio->MusicState(), kChannelPaused);
  kx_audio_ResumeMusic();
  EXPECT_EQ(audio->MusicState(), kChannelPlaying);
  kx_audio_StopMusic();
  EXPECT_EQ(audio->MusicState(), kChannelStopped);
  EXPECT_EQ(kx_audio_PlayMusic(Str(dir.Path("missing.ogg")), 1), -1);
  EXPECT_EQ(kx_audio_PlayMusic(Str(dir.Path("music.mp3")), 1), -1);
}

// The collector sees this global, so whatever sound it holds stays reachable.
gc_global<c_Sound*> held_sound;  // a game global holding a sound

TEST_F(SoundTest, ASoundKeepsItsSampleAliveUntilItIsDropped) {
  held_sound = kx_audio_LoadSound(Str(tone));
  ASSERT_NE(held_sound, nullptr);
  gxtkSample* sample = held_sound->m_sample;
  const ALuint buffer = sample->alBuffer;
  // The sample is reached only through the held sound's m_sample, and two full cycles must not put
  // it in the garbage list.
  FinishCycle();
  FinishCycle();
  EXPECT_NE(ListOf(sample), "garbage") << "collected while its sound is held";
  // Dropping the global leaves the sample unreachable, so the next cycles must collect it.
  held_sound = nullptr;
  FinishCycle();
  FinishCycle();
  EXPECT_EQ(ListOf(sample), "garbage");
  // With an unlimited budget all garbage is destroyed, and destroying the sample must discard its
  // one buffer exactly once.
  gc_destroy_garbage(INT64_MAX);
  EXPECT_EQ(discarded, std::vector<ALuint>{buffer});
}

// [SECTION] The delegate

class ResumeApp : public c_App {
 public:
  // Records channel 0's source state at the moment the app resumes, so the test can check that
  // sounds restart before OnResume runs.
  int p_OnResume() override {
    ++resumes;
    ALint state = 0;
    alGetSourcei(kx_audio_device->channels[0].source, AL_SOURCE_STATE, &state);
    state_at_resume = state;
    return 0;
  }
  int resumes = 0;
  ALint state_at_resume = 0;  // of channel 0's source when OnResume ran
};

class DelegateAudio : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    kx_graphics_Init();
    kx_app_Init();
    // These run before the app is made; the test then checks that no mixer exists until StartGame.
    kx_audio_Init();
    app = gc_new<ResumeApp>();
    app->m_new();
  }
  void TearDown() override {
    CollectorTest::TearDown();
    // Closes the mixer StartGame made, then initialises the modules again so the next test starts
    // without a device.
    if (gxtkAudio* audio = kx_audio_device) audio->Close();
    kx_graphics_Init();
    kx_app_Init();
    kx_audio_Init();
  }

  KXGlfwGame host;
  ResumeApp* app = nullptr;
  TempDir dir;
};

TEST_F(DelegateAudio, StartMakesTheMixerAndSuspensionPausesAndResumesItsSounds) {
  EXPECT_EQ(kx_audio_device, nullptr);
  host.StartGame();
  gxtkAudio* audio = kx_audio_device;
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(kx_app__delegate->m_audio.get(), audio);
  EXPECT_EQ(gxtkAudio::audio, audio);
  ASSERT_NE(audio->alContext, nullptr);

  const std::string tone =
      dir.Write("tone.wav", PcmWav(1, 44100, 16, ToneBytes({441}, 44100, 4410, 16)));
  c_Sound* sound = kx_audio_LoadSound(String::FromUtf8(tone.data(), tone.size()));
  ASSERT_NE(sound, nullptr);
  kx_audio_PlaySound(sound, 0, 1);
  kx_audio_PlaySound(sound, 1, 1);
  // The game paused channel 1 itself; suspending and resuming must leave it paused.
  audio->PauseChannel(1);
  auto source_state = [&](int channel) {
    ALint state = 0;
    alGetSourcei(audio->channels[channel].source, AL_SOURCE_STATE, &state);
    return state;
  };

  host.SuspendGame();
  EXPECT_EQ(source_state(0), AL_PAUSED);
  // Suspending pauses the sounds but must not call OnResume.
  EXPECT_EQ(app->resumes, 0);
  host.ResumeGame();
  EXPECT_EQ(app->resumes, 1);
  EXPECT_EQ(app->state_at_resume, AL_PLAYING) << "the app resumed before its sounds";
  EXPECT_EQ(source_state(0), AL_PLAYING);
  EXPECT_EQ(source_state(1), AL_PAUSED);
  EXPECT_EQ(audio->ChannelState(1), kChannelPaused);
}

}  // namespace
