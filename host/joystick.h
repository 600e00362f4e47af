// Joysticks in the program's fixed layout: two sticks, two triggers and fourteen buttons, made
// from whatever axes and buttons a device reports, or from GLFW's standard gamepad layout when
// GLFW knows the device. The mappings are pure functions, so they are tested without a device;
// KXGlfwGame (host/joystick.cpp) reads the devices. Depends on GLFW's gamepad state type and
// the host's key-code ranges.
#pragma once

#include <GLFW/glfw3.h>

#include "host/game.h"

constexpr int kJoyIds = 16;          // GLFW joystick ids scanned for ports, 0..15
constexpr int kJoyUsedButtons = 14;  // program buttons a mapping ever sets, 0..13

// Program buttons, as both mappings set them.
enum KXJoyButton {
  kJoyButtonA = 0,
  kJoyButtonB = 1,
  kJoyButtonX = 2,
  kJoyButtonY = 3,
  kJoyButtonLeftShoulder = 4,
  kJoyButtonRightShoulder = 5,
  kJoyButtonBack = 6,
  kJoyButtonStart = 7,
  kJoyButtonDpadLeft = 8,
  kJoyButtonDpadUp = 9,
  kJoyButtonDpadRight = 10,
  kJoyButtonDpadDown = 11,
  kJoyButtonLeftStick = 12,  // left stick pressed in
  kJoyButtonRightStick = 13,
};

// One poll of one joystick. Index 0 is the first (left) stick and trigger, 1 the second.
struct KXJoyState {
  float joyx[2] = {};              // -1 (left) .. 1 (right)
  float joyy[2] = {};              // stick y as the mapping gives it (see below)
  float joyz[2] = {};              // trigger
  bool buttons[kJoyButtons] = {};  // program buttons; only 0..13 are ever set
};

// A device without a gamepad mapping. Layout A (exactly 5 axes and 14 buttons) is a pad whose
// axes are x, y, a shared trigger axis, second y, second x, and whose last four buttons are
// the hat's up, right, down and left: sticks come out with y up and the triggers as +axis 2
// and -axis 2. Any other device gets layout B: axes 0..3 are the sticks (the first one's y
// passed through as reported, the second one's negated), device buttons 6 and 7 are the
// triggers (0 or 1), device buttons 10..15 the stick presses and the hat. Axes and buttons the
// device does not report read as 0 and released; `axes` and `buttons` may be null when their
// count is 0 or less.
KXJoyState KXMapJoystick(const float* axes, int axisCount, const unsigned char* buttons,
                         int buttonCount);

// A device with GLFW's gamepad mapping, made to mean what layout A means: sticks with y up,
// triggers 0 (released) .. 1 (fully pulled), buttons as KXJoyButton names them. The guide
// button is not used.
KXJoyState KXMapGamepad(const GLFWgamepadstate& pad);
