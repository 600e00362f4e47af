// Looks at and talks to another program's window through the X server, as a window manager
// or the user would.
#pragma once

#include <string>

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
