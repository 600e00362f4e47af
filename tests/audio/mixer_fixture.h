// A fixture for tests of the mixer on OpenAL Soft's null backend (sources play and stop in
// real time, nothing is heard): a fresh mixer per test, held by the sound module's device
// global so the collector keeps it, a host that decodes files, sound files in a temporary
// folder, and a clean collector and buffer list. The device is closed at the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound.h"
#include "host/glfw_game.h"
#include "tests/audio/sound_files.h"
#include "tests/runtime/collector_fixture.h"

// What a test that makes its own mixer needs around it.
class MixerLifecycleTest : public CollectorTest {
 protected:
  // Run in SetUp before the mixer is made.
  void SetUpForNewMixer() {
    // Samples of earlier tests' mixers, whose devices are closed now, are collected and their
    // buffer names forgotten: a new device hands out the same names again. The mixer of the
    // last test is a root until a cycle has passed, so two cycles are run.
    CollectorTest::SetUp();
    FinishCycle();
    gc_destroy_garbage(INT64_MAX);
    discarded.clear();
  }
  // Run in TearDown: checks the heap, then closes the mixer's device.
  void TearDownMixer(gxtkAudio* audio) {
    CollectorTest::TearDown();
    audio->Close();
    kx_audio_device = nullptr;
  }
};

// Mixers a test makes itself, each on the device chosen when it is made: OpenAL Soft's
// loopback device after gxtkAudio::UseLoopback(hertz) (its mix advances only as frames are
// rendered), else the null backend. Each new mixer becomes the sound module's device; all are
// closed at the end, and the next test's mixers are real ones again.
class MadeMixersTest : public MixerLifecycleTest {
 protected:
  void SetUp() override { SetUpForNewMixer(); }
  void TearDown() override {
    gxtkAudio::UseLoopback(0);
    CollectorTest::TearDown();
    for (gxtkAudio* audio : made_) audio->Close();
    kx_audio_device = nullptr;
  }

  gxtkAudio* MakeMixer() {
    gxtkAudio* audio = gc_new<gxtkAudio>();
    kx_audio_SetAudioDevice(audio);
    made_.push_back(audio);
    return audio;
  }

  std::vector<gxtkAudio*> made_;
};

class MixerTest : public MixerLifecycleTest {
 protected:
  static constexpr int kRate = 44100;

  void SetUp() override {
    SetUpForNewMixer();
    audio = gc_new<gxtkAudio>();
    kx_audio_SetAudioDevice(audio);
    ASSERT_NE(audio->alContext, nullptr) << "no null device";
    // 0.3 s: played once it ends soon, but not before a test has looked at it; looped it
    // sounds until stopped.
    tone = dir.Write("tone.wav", PcmWav(1, kRate, 16, ToneBytes({441}, kRate, kRate * 3 / 10, 16)));
  }

  void TearDown() override { TearDownMixer(audio); }

  gxtkSample* Load(const std::string& path) { return audio->LoadSample(Str(path)); }
  static String Str(const std::string& s) { return String::FromUtf8(s.data(), s.size()); }

  ALint SourceState(int channel) const {
    ALint state = 0;
    alGetSourcei(audio->channels[channel].source, AL_SOURCE_STATE, &state);
    return state;
  }

  // Polls until the condition holds, for at most `seconds`; whether it came to hold.
  template <class Condition>
  static bool WaitFor(Condition condition, double seconds = 3) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Waits for a channel's source to stop without asking the mixer (which would notice it).
  bool WaitForSourceToStop(int channel) {
    return WaitFor([&] { return SourceState(channel) == AL_STOPPED; });
  }

  KXGlfwGame host;  // no window: it decodes the sound files
  TempDir dir;
  gxtkAudio* audio = nullptr;
  std::string tone;
};
