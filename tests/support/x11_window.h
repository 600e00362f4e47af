// Looks at and talks to another program's window through the X server, as a window manager
// or the user would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct X11WindowInfo {
  unsigned long id = 0;  // 0 when no such window is mapped
  int width = 0, height = 0;
};

// The first viewable top-level window with this title on the display (DISPLAY), waiting up to
// `timeout_seconds` for one to appear.
X11WindowInfo WaitForWindow(const std::string& title, double timeout_seconds);
// Asks the window to close the way a window manager's close button does (a WM_DELETE_WINDOW
// client message). False when the message could not be sent.
bool RequestWindowClose(unsigned long id);

// A window's pixels as the X server holds them: rows from the top, three bytes (R, G, B) a
// pixel. Empty when the window could not be read.
struct X11Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
X11Image GrabWindow(unsigned long id);
// The window's current size; 0 × 0 when it is gone.
X11WindowInfo WindowSize(unsigned long id);
// A window property of 32-bit CARDINAL items (such as _NET_WM_ICON: width, height, then that
// many ARGB pixels, for each size); empty when the window has no such property.
std::vector<unsigned long> WindowCardinals(unsigned long id, const std::string& property);
