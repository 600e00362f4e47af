// Joystick ports and polling on GLFW, and the mappings from device input to the program's
// fixed joystick layout.
#include "host/joystick.h"

#include <algorithm>

#include "host/glfw_game.h"

namespace {

// Device button read by each program button 0..13.
constexpr int kLayoutAButtons[kJoyUsedButtons] = {0, 1, 2, 3, 4, 5, 6, 7, 13, 10, 11, 12, 8, 9};
// Device buttons 6 and 7 are missing here because layout B reads them as the triggers.
constexpr int kLayoutBButtons[kJoyUsedButtons] = {1, 2, 0, 3, 4, 5, 8, 9, 15, 12, 13, 14, 10, 11};

// GLFW gamepad button read by each program button 0..13.
constexpr int kGamepadButtons[kJoyUsedButtons] = {
    GLFW_GAMEPAD_BUTTON_A,           GLFW_GAMEPAD_BUTTON_B,
    GLFW_GAMEPAD_BUTTON_X,           GLFW_GAMEPAD_BUTTON_Y,
    GLFW_GAMEPAD_BUTTON_LEFT_BUMPER, GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER,
    GLFW_GAMEPAD_BUTTON_BACK,        GLFW_GAMEPAD_BUTTON_START,
    GLFW_GAMEPAD_BUTTON_DPAD_LEFT,   GLFW_GAMEPAD_BUTTON_DPAD_UP,
    GLFW_GAMEPAD_BUTTON_DPAD_RIGHT,  GLFW_GAMEPAD_BUTTON_DPAD_DOWN,
    GLFW_GAMEPAD_BUTTON_LEFT_THUMB,  GLFW_GAMEPAD_BUTTON_RIGHT_THUMB,
};

// A gamepad trigger axis (-1 released .. 1 pulled) as 0..1.
float TriggerAmount(float axis) { return std::clamp((axis + 1) * 0.5f, 0.0f, 1.0f); }

}  // namespace

KXJoyState KXMapJoystick(const float* axes, int axisCount, const unsigned char* buttons,
                         int buttonCount) {
  // Indices past the device's counts read as 0 and released, so a short device is never read past
  // its end and a null pointer with a count of 0 or less is never dereferenced.
  auto axis = [&](int i) { return i < axisCount ? axes[i] : 0.0f; };
  auto pressed = [&](int i) { return i < buttonCount && buttons[i] == GLFW_PRESS; };
  KXJoyState state;
  // Only the exact counts pick layout A: a device with 5 axes and 15 buttons gets layout B.
  const bool layoutA = axisCount == 5 && buttonCount == 14;
  if (layoutA) {
    state.joyx[0] = axis(0);
    state.joyy[0] = -axis(1);
    state.joyz[0] = axis(2);
    state.joyx[1] = axis(4);
    state.joyy[1] = -axis(3);
    // One axis feeds both triggers with opposite signs: axis 2 at 0.6 gives joyz 0.6 and -0.6.
    state.joyz[1] = -axis(2);
  } else {
    state.joyx[0] = axis(0);
    state.joyy[0] = axis(1);
    state.joyz[0] = pressed(6) ? 1.0f : 0.0f;
    state.joyx[1] = axis(2);
    state.joyy[1] = -axis(3);
    state.joyz[1] = pressed(7) ? 1.0f : 0.0f;
  }
  const int* map = layoutA ? kLayoutAButtons : kLayoutBButtons;
  // Program buttons from kJoyUsedButtons up to kJoyButtons keep their default false.
  for (int b = 0; b < kJoyUsedButtons; ++b) state.buttons[b] = pressed(map[b]);
  return state;
}

KXJoyState KXMapGamepad(const GLFWgamepadstate& pad) {
  KXJoyState state;
  // GLFW's gamepad sticks point y down.
  state.joyx[0] = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X];
  state.joyy[0] = -pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y];
  // The trigger's -1..1 becomes 0..1: a raw 0 gives 0.5, and values outside -1..1 are clamped.
  state.joyz[0] = TriggerAmount(pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER]);
  state.joyx[1] = pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_X];
  state.joyy[1] = -pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y];
  state.joyz[1] = TriggerAmount(pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER]);
  for (int b = 0; b < kJoyUsedButtons; ++b) {
    state.buttons[b] = pad.buttons[kGamepadButtons[b]] == GLFW_PRESS;
  }
  return state;
}

// [SECTION] Ports and polling

int KXGlfwGame::CountJoysticks(bool update) {
  // The first call scans. Later calls reuse the cached ports unless `update` is set, so a device
  // plugged in later stays unseen until a rescan.
  if (update || !_joysScanned) ScanJoysticks();
  return _joyCount;
}

void KXGlfwGame::ScanJoysticks() {
  _joysScanned = true;
  _joyCount = 0;
  // Present ids are packed into ports in id order, up to kJoyPorts. With ids 0 and 3 present, port
  // 0 is id 0 and port 1 is id 3.
  for (int id = 0; id < kJoyIds && _joyCount < kJoyPorts; ++id) {
    if (JoystickPresent(id)) _joyIds[_joyCount++] = id;
  }
}

bool KXGlfwGame::PollJoystick(int port, Array<float> joyx, Array<float> joyy, Array<float> joyz,
                              Array<bool> buttons) {
  if (!_joysScanned) ScanJoysticks();
  // `port` indexes the packed list, not GLFW ids.
  if (port < 0 || port >= _joyCount) return false;
  KXJoyState state;
  if (!ReadJoystick(_joyIds[port], &state)) return false;
  // The caller's arrays should hold 2, 2, 2 and 32; shorter ones get what fits.
  std::copy_n(state.joyx, std::min(2, joyx.Length()), joyx.begin());
  std::copy_n(state.joyy, std::min(2, joyy.Length()), joyy.begin());
  std::copy_n(state.joyz, std::min(2, joyz.Length()), joyz.begin());
  // The unset buttons past 13 are copied too, as false.
  std::copy_n(state.buttons, std::min(kJoyButtons, buttons.Length()), buttons.begin());
  return true;
}

bool KXGlfwGame::JoystickPresent(int id) { return glfwJoystickPresent(id) == GLFW_TRUE; }

bool KXGlfwGame::ReadJoystick(int id, KXJoyState* state) {
  GLFWgamepadstate pad;
  // GLFW's gamepad mapping wins when it knows the device. Otherwise the raw axes and buttons go
  // through KXMapJoystick.
  if (glfwJoystickIsGamepad(id) && glfwGetGamepadState(id, &pad)) {
    *state = KXMapGamepad(pad);
    return true;
  }
  int axisCount = 0, buttonCount = 0;
  const float* axes = glfwGetJoystickAxes(id, &axisCount);
  const unsigned char* buttons = glfwGetJoystickButtons(id, &buttonCount);
  if (!axes || !buttons) return false;  // unplugged since the scan
  *state = KXMapJoystick(axes, axisCount, buttons, buttonCount);
  return true;
}
