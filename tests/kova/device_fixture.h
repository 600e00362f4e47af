// A fixture for the framework's input and sound tests: every module initialised as at program
// start, a host with a clock and joysticks the test sets and a window whose size requests it
// records, a real input device fed events as the delegate would, and a real mixer on OpenAL
// Soft's null backend that records the calls the framework makes to it. Files live in a
// temporary folder that stands for the executable's folder, so "tandem://data/x" is
// <folder>/data/x.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "audio/sound.h"
#include "host/glfw_game.h"
#include "kova/controls.h"
#include "kova/globals.h"
#include "kova/random.h"
#include "tests/audio/mixer_fixture.h"
#include "tests/support/fake_joystick.h"

// The host: a clock, joysticks and a desktop the test decides; window requests are recorded
// and take effect at once.
class KovaHost : public KXGlfwGame {
 public:
  using Joy = FakeJoystick;
  struct WindowRequest {
    int width, height, flags;
    bool operator==(const WindowRequest&) const = default;
  };
  static constexpr int kDesktopWidth = 1280, kDesktopHeight = 1024;

  explicit KovaHost(const std::string& folder) {
    _appDir = String::FromUtf8(folder.data(), folder.size());
    _width = 640;
    _height = 480;
  }

  int Millisecs() override { return clock; }
  bool PollJoystick(int port, Array<float> joyx, Array<float> joyy, Array<float> joyz,
                    Array<bool> buttons) override {
    return PollFakeJoystick(joys, port, joyx, joyy, joyz, buttons);
  }
  void SetDeviceWindow(int width, int height, int flags) override {
    windows.push_back({width, height, flags});
    _width = width;
    _height = height;
  }
  KXDisplayMode* GetDesktopMode() override {
    return gc_new<KXDisplayMode>(kDesktopWidth, kDesktopHeight);
  }

  int clock = 0;  // ms
  std::vector<Joy> joys;
  std::vector<WindowRequest> windows;
};

// The mixer, recording each call the framework makes (calls the mixer makes to itself are
// left out).
class RecordingAudio : public gxtkAudio {
 public:
  struct Call {
    std::string op;
    int channel = -1;
    float value = 0;
    std::string path;
  };
  std::vector<Call> calls;

  gxtkSample* LoadSample(String path) override {
    Record r(this, "LoadSample", -1, 0, path.ToUtf8());
    return gxtkAudio::LoadSample(path);
  }
  int PlaySample(gxtkSample* sample, int channel, int flags) override {
    Record r(this, "PlaySample", channel, static_cast<float>(flags));
    return gxtkAudio::PlaySample(sample, channel, flags);
  }
  int StopChannel(int channel) override {
    Record r(this, "StopChannel", channel);
    return gxtkAudio::StopChannel(channel);
  }
  int SetVolume(int channel, float gain) override {
    Record r(this, "SetVolume", channel, gain);
    return gxtkAudio::SetVolume(channel, gain);
  }
  int SetPan(int channel, float pan) override {
    Record r(this, "SetPan", channel, pan);
    return gxtkAudio::SetPan(channel, pan);
  }
  int SetRate(int channel, float rate) override {
    Record r(this, "SetRate", channel, rate);
    return gxtkAudio::SetRate(channel, rate);
  }
  int PlayMusic(String path, int flags) override {
    Record r(this, "PlayMusic", -1, static_cast<float>(flags), path.ToUtf8());
    return gxtkAudio::PlayMusic(path, flags);
  }
  int StopMusic() override {
    Record r(this, "StopMusic");
    return gxtkAudio::StopMusic();
  }
  int PauseMusic() override {
    Record r(this, "PauseMusic");
    return gxtkAudio::PauseMusic();
  }
  int ResumeMusic() override {
    Record r(this, "ResumeMusic");
    return gxtkAudio::ResumeMusic();
  }
  int SetMusicVolume(float gain) override {
    Record r(this, "SetMusicVolume", -1, gain);
    return gxtkAudio::SetMusicVolume(gain);
  }

  // The recorded calls of one operation.
  std::vector<Call> Of(const std::string& op) const {
    std::vector<Call> out;
    for (const Call& c : calls) {
      if (c.op == op) out.push_back(c);
    }
    return out;
  }
  // The operations recorded, in order, joined by spaces.
  std::string Ops() const {
    std::string out;
    for (const Call& c : calls) out += (out.empty() ? "" : " ") + c.op;
    return out;
  }

 private:
  // Records the outermost call only.
  struct Record {
    Record(RecordingAudio* audio, const char* op, int channel = -1, float value = 0,
           std::string path = "")
        : audio_(audio) {
      if (audio_->depth_++ == 0) audio_->calls.push_back({op, channel, value, std::move(path)});
    }
    ~Record() { --audio_->depth_; }
    RecordingAudio* audio_;
  };
  int depth_ = 0;
};

class DeviceTest : public MixerLifecycleTest {
 protected:
  static constexpr int kGameNum = 522;

  void SetUp() override {
    SetUpForNewMixer();

    kx_graphics_Init();
    kx_app_Init();
    kx_audio_Init();
    kx_input_Init();
    kx_kova_Init();
    kx_random_Init();
    audio = gc_new<RecordingAudio>();
    kx_audio_SetAudioDevice(audio);
    ASSERT_NE(audio->alContext, nullptr) << "no null device";
    input = gc_new<c_InputDevice>()->m_new();
    kx_input_SetInputDevice(input);
    kx_app_ValidateDeviceWindow(false);
    kx_app_EnumDisplayModes();
    kx_kova_KOVA_Scale = 1;
    kx_kova_KOVA_GameNum = kGameNum;
    std::filesystem::create_directories(dir.Path("data/" + std::to_string(kGameNum) + "/sfx"));
    std::filesystem::create_directories(dir.Path("data/common"));
  }

  void TearDown() override { TearDownMixer(audio); }

  // One update as the delegate runs it: joysticks polled, the framework step, hits forgotten.
  void Update() {
    input->p_BeginUpdate();
    kx_kova_UpdateWorld();
    input->p_EndUpdate();
  }
  // Holds exactly these keyboard keys: the others held go up, the new ones go down.
  void Hold(const std::vector<int>& keys) {
    // Keyboard codes lie between the three mouse buttons and the joystick buttons.
    for (int code = kKeyMouseFirst + 3; code < kKeyJoyFirst; ++code) {
      if (input->p_KeyDown(code)) input->p_KeyEvent(kEventKeyUp, code);
    }
    for (const int code : keys) input->p_KeyEvent(kEventKeyDown, code);
  }
  // One update with a key pressed for it.
  void Tap(int code) {
    input->p_KeyEvent(kEventKeyDown, code);
    Update();
    input->p_KeyEvent(kEventKeyUp, code);
  }
  // Control `control` of row `row` of the control table.
  static float Control(int row, int control) {
    return kx_kova_KOVA_Control[row * kControlsPerRow + control];
  }
  // The path of a data file.
  std::string DataPath(const std::string& name) const { return dir.Path("data/" + name); }

  static std::string Folder(const TempDir& d) {
    const std::string slashed = d.Path("");
    return slashed.substr(0, slashed.size() - 1);
  }

  TempDir dir;
  KovaHost host{Folder(dir)};
  RecordingAudio* audio = nullptr;
  c_InputDevice* input = nullptr;
};
