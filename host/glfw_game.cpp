// The GLFW host's clock, events, loop and paths.
#include "host/glfw_game.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/data_files.h"
#include "host/platform.h"

KXGlfwGame* KXGlfwGame::_glfwGame = nullptr;

void onGlfwError(int err, const char* msg) {
  std::printf("GLFW Error: err=%i, msg=%s\n", err, msg);
  std::fflush(stdout);
}

KXGlfwGame::KXGlfwGame() {
  _glfwGame = this;
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr) {
    const int fields[6] = {mode->width,     mode->height,   mode->redBits,
                           mode->greenBits, mode->blueBits, mode->refreshRate};
    std::copy(fields, fields + 6, _desktopMode);
  }
}

KXGlfwGame::~KXGlfwGame() {
  if (_glfwGame == this) _glfwGame = nullptr;
}

// [SECTION] Clock and events

double KXGlfwGame::GetTime() { return glfwGetTime(); }

int KXGlfwGame::Millisecs() { return static_cast<int>(glfwGetTime() * 1000); }

void KXGlfwGame::Sleep(double seconds) { KXSleepMillis(static_cast<int>(seconds * 1000)); }

void KXGlfwGame::PollEvents(bool wait) {
  if (wait) {
    glfwWaitEvents();
  } else {
    glfwPollEvents();
  }
}

bool KXGlfwGame::WindowFocused() { return _window && glfwGetWindowAttrib(_window, GLFW_FOCUSED); }

void KXGlfwGame::OnWindowClose(GLFWwindow* window) {
  glfwSetWindowShouldClose(window, GLFW_FALSE);
  _glfwGame->KeyEvent(kEventKeyDown, kKeyClose);
  _glfwGame->KeyEvent(kEventKeyUp, kKeyClose);
}

void KXGlfwGame::OnWindowSize(GLFWwindow* /*window*/, int width, int height) {
  _glfwGame->_width = width;
  _glfwGame->_height = height;
}

// [SECTION] The loop

void KXGlfwGame::Run() {
  SetDeviceWindow(kFallbackWindowWidth, kFallbackWindowHeight, kWindowResizable | kWindowDecorated);
  // The log's clock starts with the window, so that its first passes show the start-up.
  SetFrameLog(KXFrameLog::FromEnvironment(GetTime()));
  StartGame();
  // The first frame is rendered before the first update.
  while (!glfwWindowShouldClose(_window)) RunPass();
  SetFrameLog(nullptr);
}

void KXGlfwGame::SwapBuffers() { glfwSwapBuffers(_window); }

// [SECTION] Paths and the desktop

String KXGlfwGame::PathToFilePath(String path) {
  if (_appDir.Length() == 0) _appDir = KXExecutableFolder();
  return KXMapFilePath(path, _appDir);
}

unsigned char* KXGlfwGame::LoadImageData(String path, int* width, int* height, int* depth) {
  return ReadImageData(path, width, height, depth);
}

unsigned char* KXGlfwGame::LoadAudioData(String path, int* length, int* channels, int* format,
                                         int* hertz) {
  return ReadAudioData(path, length, channels, format, hertz);
}

void KXGlfwGame::OpenUrl(String url) { KXOpenUrlWithSystem(url.ToUtf8()); }

// [SECTION] The window icon

namespace {

// One size of the icon as GLFW takes it: RGBA rows from the top.
struct WindowIcon {
  int side = 0;
  std::vector<unsigned char> rgba;
};

// The icon's sizes, read from the data folder once for every window of the run. An icon file
// that is missing leaves that size out without a word (an older data folder has none); one
// that is there but cannot be used is named on standard error like any other data file.
const std::vector<WindowIcon>& WindowIcons(KXGlfwGame* host) {
  static std::vector<WindowIcon> icons;
  static bool read = false;
  if (read) return icons;
  read = true;
  for (int side : kWindowIconSizes) {
    const String path = String("tandem://data/icon/") + String(side) + String(".png");
    const std::string file_path = KXFileNameBytes(host->PathToFilePath(path));
    std::string problem, bytes;
    if (!KXReadWholeFile(file_path, kMaxDataFileBytes, &bytes, &problem)) {
      if (problem != kFileMissing) KXReportFileProblem(path, problem);
      continue;
    }
    int width = 0, height = 0, depth = 0;
    unsigned char* pixels = KXDecodePng(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        bytes.size(), &width, &height, &depth, &problem);
    if (!pixels) {
      KXReportFileProblem(path, problem);
      continue;
    }
    if (width != side || height != side || depth != 4) {
      KXReportFileProblem(
          path, "not a " + std::to_string(side) + " x " + std::to_string(side) + " RGBA image");
    } else {
      icons.push_back({side, std::vector<unsigned char>(pixels, pixels + side * side * 4)});
    }
    std::free(pixels);
  }
  return icons;
}

}  // namespace

void KXGlfwGame::SetWindowIcon() {
  const std::vector<WindowIcon>& icons = WindowIcons(this);
  if (icons.empty() || !_window) return;
  GLFWimage images[std::size(kWindowIconSizes)];
  int count = 0;
  for (const WindowIcon& icon : icons) {
    // GLFW only reads the pixels.
    images[count++] = {icon.side, icon.side, const_cast<unsigned char*>(icon.rgba.data())};
  }
  glfwSetWindowIcon(_window, count, images);
}
