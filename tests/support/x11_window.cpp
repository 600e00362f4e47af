// X11 window lookup and the window manager's close request.
#include "tests/support/x11_window.h"

#include "tests/support/process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

namespace {

std::string TitleOf(Display* display, Window window) {
  std::string title;
  XTextProperty text;
  if (XGetWMName(display, window, &text) && text.value) {
    title.assign(reinterpret_cast<char*>(text.value), text.nitems);
    XFree(text.value);
  }
  return title;
}

// Searches the window tree below `parent` (GLFW may sit below a frame on a managed display).
Window FindViewable(Display* display, Window parent, const std::string& title, int depth) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (TitleOf(display, children[i]) == title &&
        XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      found = children[i];
    } else if (depth > 0) {
      found = FindViewable(display, children[i], title, depth - 1);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

X11WindowInfo WaitForWindow(const std::string& title, double timeout_seconds) {
  X11WindowInfo info;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return info;
  const double deadline = MonotonicSeconds() + timeout_seconds;
  for (;;) {
    const Window window = FindViewable(display, DefaultRootWindow(display), title, 2);
    if (window) {
      XWindowAttributes attributes;
      XGetWindowAttributes(display, window, &attributes);
      info = {window, attributes.width, attributes.height};
      break;
    }
    if (MonotonicSeconds() > deadline) break;
    usleep(2000);
  }
  XCloseDisplay(display);
  return info;
}

bool RequestWindowClose(unsigned long id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, id, False, NoEventMask, &event) != 0;
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}
