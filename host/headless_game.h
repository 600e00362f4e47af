// A host without a visible window, for tests and command-line tools: a virtual clock that moves
// 1000/60 ms per step, a fixed date, a program folder of the caller's choice, and scripted
// input delivered through the gate as the GLFW host's callbacks deliver the same real input.
// Renders go to whatever device the drawing module makes (chosen by the caller); optionally
// a hidden GLFW window gives the real renderer an OpenGL context. Depends on KXGame and GLFW.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/game.h"

struct GLFWwindow;

// Input a script can give, as a person at the window would.
enum KXScriptKind {
  kScriptKeyDown,      // code: the program's key code of a keyboard key
  kScriptKeyUp,        // code: as key down
  kScriptChar,         // code: the typed character's code point
  kScriptMouseDown,    // code: button 0 (left), 1 (right), 2 (middle); x, y
  kScriptMouseUp,      // as mouse down
  kScriptMouseMove,    // x, y
  kScriptFocusLost,    // the window loses the keyboard focus
  kScriptFocusGained,  // the window gets it back
  kScriptClose,        // the window's close button
  kScriptResize,       // the person drags the window to x by y pixels (its size callback)
};

struct KXScriptEvent {
  KXScriptKind kind;
  int code = 0;        // key code, character or button, by kind
  float x = 0, y = 0;  // window pixels from the client area's top left (mouse kinds); the
                       // new width and height (resize)
};

class KXHeadlessGame : public KXGame {
 public:
  // The window's client size in pixels; the clock starts at 0 ms, the date at
  // 2026-01-01 12:00:00, the desktop at 1920 x 1080, and the window has the focus.
  KXHeadlessGame(int width, int height);
  ~KXHeadlessGame() override;

  // [SECTION] Settings
  // Millisecs() of step 0; set it before the first Step.
  void SetClockStart(int64_t millis) { _clockStart = millis; }
  // What GetDate reports: year, month, day, hour, minute, second.
  void SetDate(int year, int month, int day, int hour, int minute, int second);
  void SetDesktopSize(int width, int height);
  // The folder "tandem://data/" and its siblings are beside; by default the executable's.
  void SetProgramFolder(const std::string& folder);
  // The folder "tandem://data/" names, in place of the "data" folder beside the program.
  void SetDataFolder(const std::string& folder);
  // The folder relative paths (the state file "./.tandemstate") are taken from; by default
  // the process's working directory.
  void SetWorkingFolder(const std::string& folder);
  // Gives the real renderer an OpenGL context: an invisible window of the current size, with
  // the GLFW host's window hints, its context made current and glfwGraphicsSeq bumped. Starts
  // GLFW when the caller has not (ending GLFW stays the caller's business); the window goes
  // with the host. The window is never swapped, so after a Step its back buffer holds the last
  // frame: the device's ReadPixels reads it for screenshots. False when no window can be made.
  bool OpenHiddenWindow();
  GLFWwindow* HiddenWindow() const { return _window; }

  // [SECTION] Script
  // Delivers the event at the start of step `step` (0-based), before that step's update.
  // Events of one step keep the order they were queued in; an event queued for a step that
  // has already begun comes at the next one.
  void Queue(int64_t step, const KXScriptEvent& event);
  // Delivers the event at once (a focus change also suspends or resumes at once).
  void DeliverNow(const KXScriptEvent& event);

  // [SECTION] Running
  // Starts the game through the gate: the delegate makes its devices and calls OnCreate.
  void Start();
  // One pass of the loop: this step's events and the focus that follows from them, one
  // update unless suspended, one render, then the clock moves on by 1000/60 ms. While the
  // game is not suspended, step n runs update n.
  void Step();
  int64_t Steps() const { return _steps; }
  int64_t Updates() const { return _updates; }

  // [SECTION] The host's operations
  // trunc(start + steps * 1000 / 60), computed from the step count (no drift).
  int Millisecs() override;
  // The same clock in seconds, not truncated.
  double GetTime() override;
  void GetDate(Array<int> date) override;
  int GetDeviceWidth() override { return _width; }
  int GetDeviceHeight() override { return _height; }
  // The window's new size (the hidden window is resized too; a width or height of 0 or less
  // keeps the current size). Keys and buttons still held are released first, as when the GLFW
  // host replaces its window.
  void SetDeviceWindow(int width, int height, int flags) override;
  Array<KXDisplayMode*> GetDisplayModes() override;
  KXDisplayMode* GetDesktopMode() override;
  String PathToFilePath(String path) override;
  unsigned char* LoadImageData(String path, int* width, int* height, int* depth) override;
  unsigned char* LoadAudioData(String path, int* length, int* channels, int* format,
                               int* hertz) override;

 protected:
  void PollEvents(bool wait) override;
  bool WindowFocused() override { return _windowFocused; }

 private:
  struct Queued {
    int64_t step;
    KXScriptEvent event;
  };
  // Turns one event into the gate calls the GLFW callbacks make for it.
  void Deliver(const KXScriptEvent& event);
  // A mouse event at (x, y): the pointer first moves there when it is elsewhere.
  void MoveCursor(float x, float y);
  // Key-up and mouse-up events for everything still held, as the window system gives when a
  // window loses the focus or goes away.
  void ReleaseHeld();

  int _width, _height;  // the window's client size, pixels
  int _desktop[2] = {1920, 1080};
  int _date[7] = {2026, 1, 1, 12, 0, 0, 0};
  int64_t _clockStart = 0;      // ms at step 0
  int64_t _steps = 0;           // Step calls finished
  int64_t _updates = 0;         // updates run
  int64_t _nextPoll = 0;        // the first step whose events have not been delivered
  String _programFolder;        // without a trailing '/'; empty until first needed
  String _dataFolder;           // without a trailing '/'; empty: the program folder's "data"
  String _workingFolder;        // empty: the process's working directory
  std::vector<Queued> _script;  // by step, then in queued order
  size_t _scriptNext = 0;       // first event not yet delivered
  bool _windowFocused = true;
  bool _cursorKnown = false;  // no pointer position reported yet
  float _cursorX = 0, _cursorY = 0;
  bool _held[kKeyCodes] = {};            // keyboard codes down, to release when the window
  bool _buttonHeld[kMouseButtons] = {};  // changes or loses the focus; mouse buttons likewise
  GLFWwindow* _window = nullptr;
};
