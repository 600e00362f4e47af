// The mixer's channel logic on the real OpenAL Soft (null backend): start-up, the channel
// states and how finished sounds are noticed, suspension, borrowing sources when OpenAL has
// none left, the settings of a channel's source, music, the lazy deletion of buffers, and
// which samples the collector keeps.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/audio/mixer_fixture.h"

namespace {

constexpr int kOnce = 0, kLoop = 1;  // PlaySample flags
constexpr int kMusic = gxtkAudio::kMusicChannel;

// [SECTION] Start-up

TEST_F(MixerTest, StartUpMakesOnlyTheMusicSourceAndTurnsDistanceOff) {
  EXPECT_EQ(gxtkAudio::audio, audio);
  EXPECT_NE(audio->alDevice, nullptr);
  EXPECT_EQ(alcGetCurrentContext(), audio->alContext);
  EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_NONE);
  for (int c = 0; c < gxtkAudio::kChannels; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    EXPECT_EQ(audio->channels[c].state, kChannelStopped);
    EXPECT_EQ(audio->channels[c].source != 0, c == kMusic);
  }
  EXPECT_TRUE(alIsSource(audio->channels[kMusic].source));
}

TEST_F(MixerTest, ClosingSilencesTheMixerAndAnExitClosesWhatIsStillOpen) {
  // The program ends through exit() from anywhere; the device must not be left open (OpenAL
  // Soft then reports it and its mixing thread's memory is never given back).
  EXPECT_EXIT(
      {
        audio->PlaySample(Load(tone), 3, kLoop);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("not closed")));
  audio->PlaySample(Load(tone), 3, kLoop);
  audio->Close();
  EXPECT_EQ(audio->alDevice, nullptr);
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  audio->PlaySample(Load(tone), 4, kOnce);  // still answers, plays nothing
  EXPECT_EQ(audio->ChannelState(4), kChannelStopped);
  audio->Close();  // a second close does nothing
}

// [SECTION] Channel states

TEST_F(MixerTest, AOneShotChannelReadsStoppedOnceItsSoundHasEnded) {
  gxtkSample* sample = Load(tone);
  ASSERT_NE(sample, nullptr);
  ASSERT_EQ(audio->PlaySample(sample, 3, kOnce), 0);
  ASSERT_EQ(audio->PlaySample(sample, 4, kLoop), 0);
  EXPECT_EQ(audio->ChannelState(3), kChannelPlaying);
  EXPECT_EQ(audio->channels[3].sample.get(), sample);
  EXPECT_EQ(audio->channels[3].flags, kOnce);
  EXPECT_EQ(audio->channels[4].flags, kLoop);
  ASSERT_TRUE(WaitFor([&] { return audio->ChannelState(3) == kChannelStopped; }))
      << "the sound never ended";
  EXPECT_EQ(audio->channels[3].state, kChannelStopped) << "nobody called StopChannel";
  // The looped sound, started at the same time, still plays.
  EXPECT_EQ(audio->ChannelState(4), kChannelPlaying);
  EXPECT_EQ(SourceState(4), AL_PLAYING);
}

TEST_F(MixerTest, StopPauseAndResumeMoveAChannelBetweenItsStates) {
  gxtkSample* sample = Load(tone);
  ASSERT_NE(sample, nullptr);
  enum Op { kPlayLoop, kPlayOnce, kStop, kPause, kResume, kWaitForEnd };
  const struct {
    Op op;
    int state;       // the channel's state afterwards
    ALint al_state;  // its source's
  } steps[] = {
      {kPause, kChannelStopped, AL_INITIAL},  // nothing to pause yet
      {kResume, kChannelStopped, AL_INITIAL},
      {kPlayLoop, kChannelPlaying, AL_PLAYING},
      {kResume, kChannelPlaying, AL_PLAYING},  // only a paused channel resumes
      {kPause, kChannelPaused, AL_PAUSED},
      {kPause, kChannelPaused, AL_PAUSED},
      {kResume, kChannelPlaying, AL_PLAYING},
      {kStop, kChannelStopped, AL_STOPPED},
      {kStop, kChannelStopped, AL_STOPPED},
      {kResume, kChannelStopped, AL_STOPPED},
      {kPause, kChannelStopped, AL_STOPPED},
      {kPlayLoop, kChannelPlaying, AL_PLAYING},
      {kPause, kChannelPaused, AL_PAUSED},
      {kPlayOnce, kChannelPlaying, AL_PLAYING},  // playing again starts over
      {kWaitForEnd, kChannelPlaying, AL_STOPPED},
      // Pausing a sound that has ended finds it stopped instead.
      {kPause, kChannelStopped, AL_STOPPED},
  };
  constexpr int kChannel = 7;
  // The source exists from the first play on; before it, pause and resume must not make one.
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    switch (steps[i].op) {
      case kPlayLoop:
        ASSERT_EQ(audio->PlaySample(sample, kChannel, kLoop), 0);
        break;
      case kPlayOnce:
        ASSERT_EQ(audio->PlaySample(sample, kChannel, kOnce), 0);
        break;
      case kStop:
        EXPECT_EQ(audio->StopChannel(kChannel), 0);
        break;
      case kPause:
        EXPECT_EQ(audio->PauseChannel(kChannel), 0);
        break;
      case kResume:
        EXPECT_EQ(audio->ResumeChannel(kChannel), 0);
        break;
      case kWaitForEnd:
        ASSERT_TRUE(WaitForSourceToStop(kChannel));
        break;
    }
    EXPECT_EQ(audio->channels[kChannel].state, steps[i].state);
    if (audio->channels[kChannel].source) {
      EXPECT_EQ(SourceState(kChannel), steps[i].al_state);
    } else {
      EXPECT_EQ(steps[i].al_state, AL_INITIAL) << "no source where one was expected";
    }
  }
}

TEST_F(MixerTest, SuspendAndResumeLeaveChannelsTheGamePausedAlone) {
  gxtkSample* sample = Load(tone);
  ASSERT_NE(sample, nullptr);
  constexpr int kPlaying = 0, kGamePaused = 1, kEnded = 2;
  ASSERT_EQ(audio->PlaySample(sample, kPlaying, kLoop), 0);
  ASSERT_EQ(audio->PlaySample(sample, kGamePaused, kLoop), 0);
  ASSERT_EQ(audio->PlaySample(sample, kEnded, kOnce), 0);
  ASSERT_EQ(audio->PlaySample(sample, kMusic, kLoop), 0);
  audio->PauseChannel(kGamePaused);
  ASSERT_TRUE(WaitForSourceToStop(kEnded));

  audio->Suspend();
  EXPECT_EQ(SourceState(kPlaying), AL_PAUSED);
  EXPECT_EQ(SourceState(kMusic), AL_PAUSED);
  EXPECT_EQ(SourceState(kGamePaused), AL_PAUSED);
  EXPECT_EQ(SourceState(kEnded), AL_STOPPED);
  // The records keep what the game did: a suspension is not a pause of the game's.
  EXPECT_EQ(audio->channels[kPlaying].state, kChannelPlaying);
  EXPECT_EQ(audio->ChannelState(kMusic), kChannelPlaying);
  EXPECT_EQ(audio->ChannelState(kGamePaused), kChannelPaused);

  audio->Resume();
  EXPECT_EQ(SourceState(kPlaying), AL_PLAYING);
  EXPECT_EQ(SourceState(kMusic), AL_PLAYING);
  EXPECT_EQ(SourceState(kGamePaused), AL_PAUSED) << "the game's pause was undone";
  EXPECT_EQ(audio->ChannelState(kGamePaused), kChannelPaused);
  EXPECT_EQ(SourceState(kEnded), AL_STOPPED) << "an ended sound was restarted";
  EXPECT_EQ(audio->ChannelState(kEnded), kChannelStopped);
  // The game's own resume still works afterwards.
  audio->ResumeChannel(kGamePaused);
  EXPECT_EQ(SourceState(kGamePaused), AL_PLAYING);
}

// [SECTION] Sources

class SourceHog {
 public:
  // Takes every source OpenAL still has (at most 1024).
  SourceHog() {
    for (int i = 0; i < 1024; ++i) {
      alGetError();
      ALuint source = 0;
      alGenSources(1, &source);
      if (alGetError() != AL_NO_ERROR) {
        exhausted = true;
        break;
      }
      taken.push_back(source);
    }
  }
  ~SourceHog() { alDeleteSources(static_cast<ALsizei>(taken.size()), taken.data()); }

  bool exhausted = false;
  std::vector<ALuint> taken;
};

TEST_F(MixerTest, WithNoSourceLeftAChannelBorrowsTheFirstStoppedChannelsSource) {
  gxtkSample* sample = Load(tone);
  ASSERT_NE(sample, nullptr);
  // Channels 2 and 3 end their sounds, 4 keeps playing, 5 is paused by the game; the music
  // channel has a source that has never played.
  for (int c : {2, 3}) ASSERT_EQ(audio->PlaySample(sample, c, kOnce), 0);
  for (int c : {4, 5}) ASSERT_EQ(audio->PlaySample(sample, c, kLoop), 0);
  audio->PauseChannel(5);
  const ALuint source2 = audio->channels[2].source, source3 = audio->channels[3].source;
  SourceHog hog;
  ASSERT_TRUE(hog.exhausted);
  ASSERT_TRUE(WaitForSourceToStop(2) && WaitForSourceToStop(3));

  const struct {
    int channel;
    int result;     // of PlaySample
    ALuint source;  // the channel's source afterwards
    int lender;     // whose source it was, -1 for none
  } plays[] = {
      {10, 0, source2, 2},  // the lowest stopped channel lends first
      {11, 0, source3, 3},
      {12, -1, 0, -1},  // 4 plays, 5 is paused, 10 and 11 play, the music channel never lends
      {kMusic, 0, audio->channels[kMusic].source, -1},  // has its own
  };
  for (const auto& p : plays) {
    SCOPED_TRACE("play on channel " + std::to_string(p.channel));
    EXPECT_EQ(audio->PlaySample(sample, p.channel, kLoop), p.result);
    EXPECT_EQ(audio->channels[p.channel].source, p.source);
    EXPECT_EQ(audio->ChannelState(p.channel), p.result == 0 ? kChannelPlaying : kChannelStopped);
    if (p.lender >= 0) {
      EXPECT_EQ(audio->channels[p.lender].source, 0u);
      EXPECT_EQ(audio->ChannelState(p.lender), kChannelStopped);
    }
  }
  // Settings on a channel without a source change nothing and harm nothing.
  audio->SetVolume(12, 0.5f);
  audio->SetPan(13, 1.0f);
  EXPECT_EQ(audio->channels[12].source, 0u);
  EXPECT_EQ(audio->channels[13].source, 0u);
  // Once a channel stops, the next one in need takes its source over.
  audio->StopChannel(10);
  EXPECT_EQ(audio->PlaySample(sample, 12, kLoop), 0);
  EXPECT_EQ(audio->channels[12].source, source2);
}

// [SECTION] Volume, pan and rate

TEST_F(MixerTest, SettingsGoToTheChannelsSourceUnclampedAndLastIntoLaterPlays) {
  constexpr float kHalfPi = 1.57079632679f;
  using Setter = int (gxtkAudio::*)(int, float);
  const struct {
    const char* name;
    Setter set;
    int channel;
    float value;
    ALenum param;
    float x = 0, y = 0, z = 0;  // the source's value (y and z only for the position)
  } cases[] = {
      {"volume", &gxtkAudio::SetVolume, 1, 0.25f, AL_GAIN, 0.25f},
      {"volume above 1", &gxtkAudio::SetVolume, 2, 1.75f, AL_GAIN, 1.75f},
      {"rate", &gxtkAudio::SetRate, 3, 2.0f, AL_PITCH, 2.0f},
      {"slow rate", &gxtkAudio::SetRate, 4, 0.5f, AL_PITCH, 0.5f},
      {"pan 0 is straight ahead", &gxtkAudio::SetPan, 5, 0.0f, AL_POSITION, 0, 0, -1},
      {"pan pi/2 is right", &gxtkAudio::SetPan, 6, kHalfPi, AL_POSITION, 1, 0, 0},
      {"pan -pi/2 is left", &gxtkAudio::SetPan, 7, -kHalfPi, AL_POSITION, -1, 0, 0},
      {"pan pi is behind", &gxtkAudio::SetPan, 8, 2 * kHalfPi, AL_POSITION, 0, 0, 1},
      {"pan 3 is not clamped", &gxtkAudio::SetPan, 9, 3.0f, AL_POSITION, std::sin(3.0f), 0,
       -std::cos(3.0f)},
      {"music volume", &gxtkAudio::SetVolume, kMusic, 0.5f, AL_GAIN, 0.5f},
  };
  gxtkSample* sample = Load(tone);
  ASSERT_NE(sample, nullptr);
  auto read = [&](int channel, ALenum param) {
    ALfloat v[3] = {-9, -9, -9};
    if (param == AL_POSITION) {
      alGetSource3f(audio->channels[channel].source, param, &v[0], &v[1], &v[2]);
    } else {
      alGetSourcef(audio->channels[channel].source, param, &v[0]);
    }
    return std::vector<float>(v, v + (param == AL_POSITION ? 3 : 1));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before anything plays on the channel: the source is made for it.
    EXPECT_EQ((audio->*c.set)(c.channel, c.value), 0);
    ASSERT_NE(audio->channels[c.channel].source, 0u);
    std::vector<float> expected = {c.x, c.y, c.z};
    expected.resize(c.param == AL_POSITION ? 3 : 1);
    const std::vector<float> before = read(c.channel, c.param);
    ASSERT_EQ(audio->PlaySample(sample, c.channel, kOnce), 0);
    const std::vector<float> after = read(c.channel, c.param);
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(before[i], expected[i], 1e-6) << "component " << i;
      EXPECT_EQ(after[i], before[i]) << "playing reset component " << i;
    }
  }
  audio->SetMusicVolume(0.125f);
  EXPECT_FLOAT_EQ(read(kMusic, AL_GAIN)[0], 0.125f);
}

TEST_F(MixerTest, ChannelNumbersOutsideTheChannelsDoNothing) {
  gxtkSample* sample = Load(tone);
  ASSERT_NE(sample, nullptr);
  for (int channel : {-1, gxtkAudio::kChannels, 1000}) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    EXPECT_EQ(audio->PlaySample(sample, channel, kLoop), -1);
    EXPECT_EQ(audio->ChannelState(channel), kChannelStopped);
    EXPECT_EQ(audio->StopChannel(channel), 0);
    EXPECT_EQ(audio->PauseChannel(channel), 0);
    EXPECT_EQ(audio->ResumeChannel(channel), 0);
    EXPECT_EQ(audio->SetVolume(channel, 0.5f), 0);
    EXPECT_EQ(audio->SetPan(channel, 0.5f), 0);
    EXPECT_EQ(audio->SetRate(channel, 0.5f), 0);
  }
  EXPECT_EQ(audio->PlaySample(nullptr, 0, kLoop), -1);
  EXPECT_EQ(audio->ChannelState(0), kChannelStopped);
}

// [SECTION] Samples and music

TEST_F(MixerTest, SamplesBecomeBuffersOfTheirFormat) {
  const struct {
    const char* name;
    std::string bytes;
    ALint bits, channels, frequency, size;  // of the buffer; size 0: OpenAL refused the data
  } cases[] = {
      {"mono8.wav", PcmWav(1, 8000, 8, ToneBytes({440}, 8000, 100, 8)), 8, 1, 8000, 100},
      {"stereo8.wav", PcmWav(2, 11025, 8, ToneBytes({440, 660}, 11025, 100, 8)), 8, 2, 11025, 200},
      {"mono16.wav", PcmWav(1, 22050, 16, ToneBytes({440}, 22050, 100, 16)), 16, 1, 22050, 200},
      {"stereo16.wav", PcmWav(2, 44100, 16, ToneBytes({440, 660}, 44100, 100, 16)), 16, 2, 44100,
       400},
      // Neither 8 nor 16 bits: no OpenAL format, so the buffer stays empty.
      {"mono24.wav", PcmWav(1, 44100, 24, std::string(300, '\1')), 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gxtkSample* sample = Load(dir.Write(c.name, c.bytes));
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(alIsBuffer(sample->alBuffer));
    ALint size = -1, bits = -1, channels = -1, frequency = -1;
    alGetBufferi(sample->alBuffer, AL_SIZE, &size);
    EXPECT_EQ(size, c.size);
    if (c.size == 0) continue;
    alGetBufferi(sample->alBuffer, AL_BITS, &bits);
    alGetBufferi(sample->alBuffer, AL_CHANNELS, &channels);
    alGetBufferi(sample->alBuffer, AL_FREQUENCY, &frequency);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(frequency, c.frequency);
  }
  dir.Write("tone.mp3", PcmWav(1, 8000, 8, "abc"));
  for (const char* bad : {"missing.wav", "tone.mp3"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Load(dir.Path(bad)), nullptr);
  }
}

TEST_F(MixerTest, MusicPlaysOnItsOwnChannelAndAMissingFileLeavesItStopped) {
  // 0.1 s, looped: it sounds for as long as anyone looks, far longer than the track.
  const std::string music = dir.WriteOgg("music.ogg", {441, 882}, kRate, 4410);
  ASSERT_FALSE(music.empty());
  ASSERT_EQ(audio->PlayMusic(Str(music), kLoop), 0);
  EXPECT_EQ(audio->MusicState(), kChannelPlaying);
  EXPECT_EQ(SourceState(kMusic), AL_PLAYING);
  for (int c = 0; c < gxtkAudio::kEffectChannels; ++c) EXPECT_EQ(audio->ChannelState(c), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitFor([&] { return audio->MusicState() != kChannelPlaying; }, 0.5));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(SourceState(kMusic), AL_PLAYING);

  audio->PauseMusic();
  EXPECT_EQ(audio->MusicState(), kChannelPaused);
  audio->ResumeMusic();
  EXPECT_EQ(audio->MusicState(), kChannelPlaying);
  audio->SetMusicVolume(0.25f);
  ALfloat gain = 0;
  alGetSourcef(audio->channels[kMusic].source, AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.25f);

  EXPECT_EQ(audio->PlayMusic(Str(dir.Path("missing.ogg")), kLoop), -1);
  EXPECT_EQ(audio->MusicState(), kChannelStopped);
  EXPECT_EQ(SourceState(kMusic), AL_STOPPED) << "the old music still plays";

  // Played once, it ends by itself.
  ASSERT_EQ(audio->PlayMusic(Str(music), kOnce), 0);
  EXPECT_EQ(audio->MusicState(), kChannelPlaying);
  EXPECT_TRUE(WaitFor([&] { return audio->MusicState() == kChannelStopped; }));
  ASSERT_EQ(audio->PlayMusic(Str(music), kOnce), 0);
  audio->StopMusic();
  EXPECT_EQ(audio->MusicState(), kChannelStopped);
  EXPECT_EQ(SourceState(kMusic), AL_STOPPED);
}

TEST_F(MixerTest, OggMusicStreamsThroughAFewSmallBuffers) {
  // 10 s of stereo would be 1.7 MiB decoded; streamed, only the file and a queue of a
  // fraction of a second are held.
  const std::string music = dir.WriteOgg("long.ogg", {441, 882}, kRate, kRate * 10);
  ASSERT_FALSE(music.empty());
  ASSERT_EQ(audio->PlayMusic(Str(music), kLoop), 0);
  EXPECT_EQ(audio->channels[kMusic].sample.get(), nullptr);
  EXPECT_EQ(audio->lastMusic.get(), nullptr);
  ALint queued = 0, looping = -1;
  alGetSourcei(audio->channels[kMusic].source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(audio->channels[kMusic].source, AL_LOOPING, &looping);
  EXPECT_EQ(queued, gxtkMusicStream::kBuffers);
  EXPECT_EQ(looping, AL_FALSE);  // the stream loops itself
  int64_t held = 0;
  for (const ALuint buffer : audio->music.buffers) {
    ALint size = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    EXPECT_EQ(size, gxtkMusicStream::kFrames * 4);
    held += size;
  }
  EXPECT_LE(held, int64_t{1} << 17);
  ASSERT_NE(audio->musicFile, nullptr);
  EXPECT_EQ(audio->musicFile->size(), ReadFileBytes(music).size());
}

TEST_F(MixerTest, MusicDecodedWholeLoopsOnOneBuffer) {
  // Music that is no Ogg file (a WAV) is decoded whole, as any sample, and loops in OpenAL.
  ASSERT_EQ(audio->PlayMusic(Str(tone), kLoop), 0);
  const gxtkSample* decoded = audio->channels[kMusic].sample.get();
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(audio->lastMusic.get(), decoded);
  ALint looping = 0;
  alGetSourcei(audio->channels[kMusic].source, AL_LOOPING, &looping);
  EXPECT_EQ(looping, AL_TRUE);
  audio->StopMusic();
  // Stopped, it is no channel's sound any more, yet a whole collection keeps it.
  FinishCycle();
  FinishCycle();
  EXPECT_NE(ListOf(decoded), "garbage");
  ASSERT_EQ(audio->PlayMusic(Str(tone), kOnce), 0);
  EXPECT_EQ(audio->channels[kMusic].sample.get(), decoded);

  // An Ogg track after it takes the source's buffer away and streams.
  const std::string music = dir.WriteOgg("music.ogg", {441}, kRate, 4410);
  ASSERT_EQ(audio->PlayMusic(Str(music), kLoop), 0);
  EXPECT_EQ(audio->lastMusic.get(), nullptr);
  EXPECT_EQ(SourceState(kMusic), AL_PLAYING);
  ALint queued = 0;
  alGetSourcei(audio->channels[kMusic].source, AL_BUFFERS_QUEUED, &queued);
  EXPECT_GT(queued, 0);
}

TEST_F(MixerTest, TheLastMusicStaysInMemoryForItsNextStart) {
  const std::string first = dir.WriteOgg("first.ogg", {441}, kRate, 4410);
  const std::string second = dir.WriteOgg("second.ogg", {882}, kRate, 4410);
  ASSERT_FALSE(first.empty() || second.empty());
  ASSERT_EQ(audio->PlayMusic(Str(first), kLoop), 0);
  const std::shared_ptr<const std::string> kept = audio->musicFile;
  ASSERT_NE(kept, nullptr);
  audio->StopMusic();
  FinishCycle();
  FinishCycle();
  // The file is gone by its next start: what was read of it plays again, from the start.
  std::filesystem::remove(first);
  ASSERT_EQ(audio->PlayMusic(Str(first), kOnce), 0);
  EXPECT_EQ(audio->musicFile, kept);
  EXPECT_EQ(SourceState(kMusic), AL_PLAYING);
  EXPECT_EQ(audio->MusicState(), kChannelPlaying);

  ASSERT_EQ(audio->PlayMusic(Str(second), kLoop), 0);
  EXPECT_NE(audio->musicFile, kept);
  EXPECT_EQ(audio->PlayMusic(Str(dir.Path("missing.ogg")), kLoop), -1);
  EXPECT_EQ(audio->musicFile, nullptr);
  EXPECT_EQ(audio->MusicState(), kChannelStopped);
}

TEST_F(MixerTest, PreparedMusicStartsWithoutLoadingItsFileAgain) {
  const std::string music = dir.WriteOgg("music.ogg", {441}, kRate, 4410);
  ASSERT_FALSE(music.empty());
  ASSERT_EQ(audio->PrepareMusic(Str(music)), 0);
  EXPECT_EQ(audio->MusicState(), kChannelStopped);  // prepared, not played
  ASSERT_NE(audio->musicReady, nullptr);
  // The file is gone by the time a game starts it: the prepared music plays all the same.
  std::filesystem::remove(music);
  ASSERT_EQ(audio->PlayMusic(Str(music), kLoop), 0);
  EXPECT_EQ(audio->musicReady, nullptr);  // the stream it prepared is the one playing
  EXPECT_EQ(SourceState(kMusic), AL_PLAYING);
  EXPECT_EQ(audio->PrepareMusic(Str(dir.Path("missing.ogg"))), -1);
  EXPECT_EQ(audio->musicFile, nullptr);
}

// [SECTION] Buffers and the collector

TEST_F(MixerTest, DiscardedBuffersAreDeletedOnceNoSourceHoldsThem) {
  gxtkSample* playing = Load(tone);
  gxtkSample* paused = Load(tone);
  gxtkSample* idle = Load(tone);
  gxtkSample* other = Load(tone);
  ASSERT_TRUE(playing && paused && idle && other);
  const ALuint playing_buffer = playing->alBuffer, paused_buffer = paused->alBuffer,
               idle_buffer = idle->alBuffer;
  ASSERT_EQ(audio->PlaySample(playing, 0, kOnce), 0);
  ASSERT_EQ(audio->PlaySample(paused, 1, kLoop), 0);
  audio->PauseChannel(1);
  for (gxtkSample* s : {playing, paused, idle}) s->Discard();
  EXPECT_EQ(playing->alBuffer, 0u);
  EXPECT_EQ(discarded, (std::vector<ALuint>{playing_buffer, paused_buffer, idle_buffer}));
  playing->Discard();  // a second discard adds nothing
  EXPECT_EQ(discarded.size(), 3u);

  // A load flushes, even one that fails (and so makes no buffer that could take a deleted
  // buffer's name): only the buffer no source holds can go.
  EXPECT_EQ(Load(dir.Path("missing.wav")), nullptr);
  EXPECT_EQ(discarded, (std::vector<ALuint>{playing_buffer, paused_buffer}));
  EXPECT_FALSE(alIsBuffer(idle_buffer));
  EXPECT_TRUE(alIsBuffer(playing_buffer));

  // Once the sound has ended (unnoticed by the channel's record), a play flushes again: the
  // buffer is taken out of the stopped source and deleted. The paused one stays.
  ASSERT_TRUE(WaitForSourceToStop(0));
  ASSERT_EQ(audio->PlaySample(other, 5, kOnce), 0);
  EXPECT_FALSE(alIsBuffer(playing_buffer));
  ALint attached = -1;
  alGetSourcei(audio->channels[0].source, AL_BUFFER, &attached);
  EXPECT_EQ(attached, 0);
  EXPECT_EQ(discarded, (std::vector<ALuint>{paused_buffer}));
  EXPECT_TRUE(alIsBuffer(paused_buffer));
}

TEST_F(MixerTest, ASampleOnlyAChannelHoldsLivesWhileItSoundsThenItsBufferGoes) {
  // The mixer has been scanned in this cycle before the sample is made and played: the
  // channel's store must keep the sample alive through the sweep.
  FinishCycle();
  gc_mark_queued(INT64_MAX);
  gxtkSample* once = Load(tone);
  gxtkSample* looped = Load(tone);
  ASSERT_TRUE(once && looped);
  const ALuint once_buffer = once->alBuffer;
  ASSERT_EQ(audio->PlaySample(once, 0, kOnce), 0);
  ASSERT_EQ(audio->PlaySample(looped, 1, kLoop), 0);
  audio->PauseChannel(1);  // a paused sound is still sounding
  FinishCycle();
  EXPECT_NE(ListOf(once), "garbage");
  EXPECT_NE(ListOf(looped), "garbage");
  EXPECT_EQ(gc_check_heap(), "");

  ASSERT_TRUE(WaitForSourceToStop(0));
  FinishCycle();  // marks the mixer: the ended sample is no longer kept
  FinishCycle();  // the sweep that finds it unreached
  EXPECT_EQ(ListOf(once), "garbage");
  EXPECT_NE(ListOf(looped), "garbage");
  EXPECT_EQ(audio->channels[0].sample.get(), nullptr);
  gc_destroy_garbage(INT64_MAX);
  EXPECT_EQ(discarded, std::vector<ALuint>{once_buffer});
  audio->FlushDiscarded();
  EXPECT_TRUE(discarded.empty());
  EXPECT_FALSE(alIsBuffer(once_buffer));
}

}  // namespace
