// The one window and its OpenGL context: (re)creation from a size and flags, the desktop and
// the monitor's display modes, the cursor and the swap interval.
#include <GLFW/glfw3.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>

#include "host/glfw_game.h"
#include "runtime/error.h"

int glfwGraphicsSeq = 0;
int glfwGraphicsSharedSince = 0;

void KXSetWindowHints(int flags) {
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_RED_BITS, 8);
  glfwWindowHint(GLFW_GREEN_BITS, 8);
  glfwWindowHint(GLFW_BLUE_BITS, 8);
  glfwWindowHint(GLFW_ALPHA_BITS, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, flags & kWindowDepthBuffer ? 32 : 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_RESIZABLE, (flags & kWindowResizable) != 0);
  glfwWindowHint(GLFW_DECORATED, (flags & kWindowDecorated) != 0);
  glfwWindowHint(GLFW_FLOATING, (flags & kWindowFloating) != 0);
  glfwWindowHint(GLFW_VISIBLE, (flags & kWindowFullscreen) != 0);
  glfwWindowHint(GLFW_DOUBLEBUFFER, (flags & kWindowSingleBuffer) == 0);
  glfwWindowHint(GLFW_SAMPLES, 0);
  glfwWindowHint(GLFW_REFRESH_RATE, 60);
}

void KXGlfwGame::SetDeviceWindow(int width, int height, int flags) {
  _focus = false;  // the new window must be seen focused before losing focus can suspend

  // A size of nothing (the desktop's, with no monitor connected) keeps the window's own size.
  if (width <= 0 || height <= 0) {
    width = _width > 0 ? _width : kFallbackWindowWidth;
    height = _height > 0 ? _height : kFallbackWindowHeight;
  }

  // The old window goes once the new one exists, so that the new context can share its
  // objects: the textures then survive the change and need not be made again.
  GLFWwindow* old = _window;
  if (old) {
    // No key or button may stay down across the change: the new window never sees it released.
    for (int key = 0; key <= GLFW_KEY_LAST; ++key) {
      const int code = TransKey(key);
      if (code && glfwGetKey(old, key) == GLFW_PRESS) KeyEvent(kEventKeyUp, code);
    }
    double x = 0, y = 0;
    glfwGetCursorPos(old, &x, &y);
    for (int button = 0; button < kMouseButtons; ++button) {
      if (glfwGetMouseButton(old, button) == GLFW_PRESS) {
        MouseEvent(kEventMouseUp, button, static_cast<float>(x), static_cast<float>(y));
      }
    }
  }

  KXSetWindowHints(flags);

  GLFWmonitor* monitor = nullptr;
  if (flags & kWindowFullscreen) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    // With no monitor at all there is nothing to fill: fall back to a window of that size.
    if (count > 0) {
      int index = flags & kWindowSecondMonitor ? 1 : 0;
      if (index >= count) index = count - 1;
      monitor = monitors[index];
    } else {
      glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    }
  }

  GLFWwindow* share = _shareContexts ? old : nullptr;
  _window = glfwCreateWindow(width, height, "Slingward", monitor, share);
  const bool shared = _window && share;
  // A driver that cannot share between these contexts still gets a window; the textures are
  // then made again.
  if (!_window && share) _window = glfwCreateWindow(width, height, "Slingward", monitor, nullptr);
  if (old) glfwDestroyWindow(old);
  if (!_window) {
    kxPrint(String("glfwCreateWindow FAILED!"));
    std::abort();
  }
  SetWindowIcon();
  if (!monitor) {
    glfwSetWindowPos(_window, (_desktopMode[0] - width) / 2, (_desktopMode[1] - height) / 2);
    glfwShowWindow(_window);
  }

  ++glfwGraphicsSeq;
  if (!shared) glfwGraphicsSharedSince = glfwGraphicsSeq;
  _width = width;
  _height = height;

  glfwMakeContextCurrent(_window);
  if (_swapInterval >= 0) glfwSwapInterval(_swapInterval);

  glfwSetKeyCallback(_window, OnKey);
  glfwSetCharCallback(_window, OnChar);
  glfwSetMouseButtonCallback(_window, OnMouseButton);
  glfwSetCursorPosCallback(_window, OnCursorPos);
  glfwSetWindowCloseCallback(_window, OnWindowClose);
  glfwSetWindowSizeCallback(_window, OnWindowSize);

#ifdef __GLIBC__
  // The old context's memory was freed in pieces the C library keeps for later; handed back
  // now, the process is as large after a round trip to full screen as before it (4.5 MiB
  // stayed otherwise).
  malloc_trim(0);
#endif
}

Array<KXDisplayMode*> KXGlfwGame::GetDisplayModes() {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (!monitor) return Array<KXDisplayMode*>();
  int count = 0;
  const GLFWvidmode* modes = glfwGetVideoModes(monitor, &count);
  // Modes at other refresh rates are left out.
  auto kept = [](const GLFWvidmode& mode) {
    return mode.refreshRate == 0 || mode.refreshRate == 60;
  };
  Array<KXDisplayMode*> result(static_cast<int>(std::count_if(modes, modes + count, kept)));
  for (int i = 0, j = 0; i < count; ++i) {
    if (kept(modes[i])) result[j++] = gc_new<KXDisplayMode>(modes[i].width, modes[i].height);
  }
  return result;
}

KXDisplayMode* KXGlfwGame::GetDesktopMode() {
  return gc_new<KXDisplayMode>(_desktopMode[0], _desktopMode[1]);
}

void KXGlfwGame::SetMouseVisible(bool visible) {
  if (_window)
    glfwSetInputMode(_window, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}

void KXGlfwGame::SetSwapInterval(int interval) {
  _swapInterval = interval;
  if (interval >= 0 && _window) glfwSwapInterval(interval);
}
