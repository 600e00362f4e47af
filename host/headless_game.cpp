// The host without a visible window: virtual clock and date, folders, the script of input
// events, the stepping loop and the optional hidden OpenGL window.
#include "host/headless_game.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <iterator>

#include "host/audio_data.h"
#include "host/glfw_game.h"

namespace {

// One update per step at the game's rate of 60 per second.
constexpr int64_t kStepsPerSecond = 60;
constexpr int64_t kMillisPerSecond = 1000;

// Full-screen sizes a monitor commonly lists, smallest first; the desktop's own size ends
// the list.
constexpr int kCommonModes[][2] = {{640, 480},  {800, 600},   {1024, 768},
                                   {1280, 720}, {1280, 1024}, {1920, 1080}};

// Which program key codes some keyboard key produces: only those can be pressed.
struct KeyboardCodes {
  bool produced[kKeyCodes] = {};
  KeyboardCodes() {
    for (int key = 0; key <= GLFW_KEY_LAST; ++key) {
      const int code = KXGlfwGame::TransKey(key);
      if (code > 0 && code < kKeyCodes) produced[code] = true;
    }
  }
};

bool IsKeyboardCode(int code) {
  static const KeyboardCodes codes;
  return code > 0 && code < kKeyCodes && codes.produced[code];
}

}  // namespace

KXHeadlessGame::KXHeadlessGame(int width, int height) : _width(width), _height(height) {}

KXHeadlessGame::~KXHeadlessGame() {
  if (_window) glfwDestroyWindow(_window);
}

// [SECTION] Settings

void KXHeadlessGame::SetDate(int year, int month, int day, int hour, int minute, int second) {
  const int fields[7] = {year, month, day, hour, minute, second, 0};
  std::copy(fields, fields + 7, _date);
}

void KXHeadlessGame::SetDesktopSize(int width, int height) {
  _desktop[0] = width;
  _desktop[1] = height;
}

void KXHeadlessGame::SetProgramFolder(const std::string& folder) {
  _programFolder = KXFileNameString(folder);
}

void KXHeadlessGame::SetDataFolder(const std::string& folder) {
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  _dataFolder = KXFileNameString(trimmed);
}

void KXHeadlessGame::SetWorkingFolder(const std::string& folder) {
  _workingFolder = KXFileNameString(folder);
}

bool KXHeadlessGame::OpenHiddenWindow() {
  if (_window) return true;
  if (!glfwInit()) return false;
  KXSetWindowHints(0);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  _window = glfwCreateWindow(_width, _height, "Slingward", nullptr, nullptr);
  if (!_window) return false;
  glfwMakeContextCurrent(_window);
  ++glfwGraphicsSeq;  // a new context that shares nothing: surfaces make their textures again
  glfwGraphicsSharedSince = glfwGraphicsSeq;
  return true;
}

// [SECTION] Script

void KXHeadlessGame::Queue(int64_t step, const KXScriptEvent& event) {
  const Queued queued{std::max(step, _nextPoll), event};
  // After the last event of the same step, so that one step's events keep their order.
  const auto at =
      std::upper_bound(_script.begin() + static_cast<std::ptrdiff_t>(_scriptNext), _script.end(),
                       queued.step, [](int64_t s, const Queued& q) { return s < q.step; });
  _script.insert(at, queued);
}

void KXHeadlessGame::DeliverNow(const KXScriptEvent& event) {
  Deliver(event);
  if (event.kind == kScriptFocusLost || event.kind == kScriptFocusGained) FollowFocus();
}

void KXHeadlessGame::PollEvents(bool /*wait*/) {
  while (_scriptNext < _script.size() && _script[_scriptNext].step <= _steps) {
    // Copied out: delivering may queue more events and move the vector.
    const KXScriptEvent event = _script[_scriptNext++].event;
    Deliver(event);
  }
  if (_scriptNext == _script.size()) {
    _script.clear();
    _scriptNext = 0;
  }
  _nextPoll = _steps + 1;
}

void KXHeadlessGame::MoveCursor(float x, float y) {
  if (_cursorKnown && x == _cursorX && y == _cursorY) return;  // no motion, no report
  _cursorKnown = true;
  _cursorX = x;
  _cursorY = y;
  MouseEvent(kEventMouseMove, -1, x, y);
}

void KXHeadlessGame::Deliver(const KXScriptEvent& e) {
  switch (e.kind) {
    case kScriptKeyDown:
      if (!IsKeyboardCode(e.code)) return;
      _held[e.code] = true;
      KeyEvent(kEventKeyDown, e.code);
      if (const int ch = KXGlfwGame::KeyToChar(e.code)) KeyEvent(kEventKeyChar, ch);
      return;
    case kScriptKeyUp:
      if (!IsKeyboardCode(e.code)) return;
      _held[e.code] = false;
      KeyEvent(kEventKeyUp, e.code);
      return;
    case kScriptChar:
      KeyEvent(kEventKeyChar, e.code);
      return;
    case kScriptMouseDown:
    case kScriptMouseUp:
      MoveCursor(e.x, e.y);
      if (e.code < 0 || e.code >= kMouseButtons) return;  // buttons past the middle one
      _buttonHeld[e.code] = e.kind == kScriptMouseDown;
      MouseEvent(e.kind == kScriptMouseDown ? kEventMouseDown : kEventMouseUp, e.code, e.x, e.y);
      return;
    case kScriptMouseMove:
      MoveCursor(e.x, e.y);
      return;
    case kScriptFocusLost:
      // The window system releases whatever was held when the focus goes elsewhere.
      ReleaseHeld();
      _windowFocused = false;
      return;
    case kScriptFocusGained:
      _windowFocused = true;
      return;
    case kScriptClose:
      KeyEvent(kEventKeyDown, kKeyClose);
      KeyEvent(kEventKeyUp, kKeyClose);
      return;
    case kScriptResize:
      // As the size callback does: the new size and nothing else.
      if (e.x < 1 || e.y < 1) return;
      _width = static_cast<int>(e.x);
      _height = static_cast<int>(e.y);
      if (_window) glfwSetWindowSize(_window, _width, _height);
      return;
  }
}

// [SECTION] Running

void KXHeadlessGame::Start() { StartGame(); }

void KXHeadlessGame::Step() {
  UpdateEvents();
  if (_started && !_suspended) {
    UpdateGame();
    ++_updates;
  }
  RenderGame();
  // The hidden window is never swapped, and a swap is what would make the driver carry out
  // the frame's commands and let their memory go: without this their queue grows frame by
  // frame.
  if (_window) glFinish();
  ++_steps;
}

// [SECTION] Clock, date, window

int KXHeadlessGame::Millisecs() {
  return static_cast<int>(_clockStart + _steps * kMillisPerSecond / kStepsPerSecond);
}

double KXHeadlessGame::GetTime() {
  return (static_cast<double>(_clockStart) +
          static_cast<double>(_steps) * kMillisPerSecond / kStepsPerSecond) /
         kMillisPerSecond;
}

void KXHeadlessGame::GetDate(Array<int> date) {
  for (int i = 0; i < date.Length() && i < 7; ++i) date[i] = _date[i];
}

void KXHeadlessGame::ReleaseHeld() {
  for (int code = 0; code < kKeyCodes; ++code) {
    if (!_held[code]) continue;
    _held[code] = false;
    KeyEvent(kEventKeyUp, code);
  }
  for (int button = 0; button < kMouseButtons; ++button) {
    if (!_buttonHeld[button]) continue;
    _buttonHeld[button] = false;
    MouseEvent(kEventMouseUp, button, _cursorX, _cursorY);
  }
}

void KXHeadlessGame::SetDeviceWindow(int width, int height, int flags) {
  (void)flags;  // full screen or not, the window has the size asked for
  if (width <= 0 || height <= 0) {
    width = _width;
    height = _height;
  }
  ReleaseHeld();
  _focus = false;         // the new window must be seen focused before losing focus can suspend
  _windowFocused = true;  // and it takes the focus when it is shown
  _width = width;
  _height = height;
  if (_window) glfwSetWindowSize(_window, width, height);
}

Array<KXDisplayMode*> KXHeadlessGame::GetDisplayModes() {
  auto listed = [this](const int* mode) {
    return mode[0] <= _desktop[0] && mode[1] <= _desktop[1] &&
           !(mode[0] == _desktop[0] && mode[1] == _desktop[1]);
  };
  const int count =
      static_cast<int>(std::count_if(std::begin(kCommonModes), std::end(kCommonModes), listed));
  Array<KXDisplayMode*> modes(count + 1);
  int i = 0;
  for (const auto& mode : kCommonModes) {
    if (listed(mode)) modes[i++] = gc_new<KXDisplayMode>(mode[0], mode[1]);
  }
  modes[i] = gc_new<KXDisplayMode>(_desktop[0], _desktop[1]);
  return modes;
}

KXDisplayMode* KXHeadlessGame::GetDesktopMode() {
  return gc_new<KXDisplayMode>(_desktop[0], _desktop[1]);
}

// [SECTION] Files

String KXHeadlessGame::PathToFilePath(String path) {
  static const String kDataRoot("tandem://data/");
  if (_dataFolder.Length() > 0 && path.StartsWith(kDataRoot))
    return _dataFolder + String("/") + path.Slice(kDataRoot.Length());
  if (path.StartsWith(String("tandem:"))) {
    if (_programFolder.Length() == 0) _programFolder = KXExecutableFolder();
    return KXMapFilePath(path, _programFolder);
  }
  if (_workingFolder.Length() == 0 || path.StartsWith(String("/"))) return path;
  return _workingFolder + String("/") + path;
}

unsigned char* KXHeadlessGame::LoadImageData(String path, int* width, int* height, int* depth) {
  return ReadImageData(path, width, height, depth);
}

unsigned char* KXHeadlessGame::LoadAudioData(String path, int* length, int* channels, int* format,
                                             int* hertz) {
  return ReadAudioData(path, length, channels, format, hertz);
}
