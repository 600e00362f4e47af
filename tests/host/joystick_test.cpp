// Joysticks without a device: both fixed layouts and the gamepad mapping fed with made-up axis
// and button arrays, and the host's ports over made-up devices.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/glfw_game.h"
#include "host/joystick.h"

namespace {

struct Sticks {
  float x0, y0, z0, x1, y1, z1;
};

void ExpectSticks(const KXJoyState& s, const Sticks& e) {
  EXPECT_FLOAT_EQ(s.joyx[0], e.x0);
  EXPECT_FLOAT_EQ(s.joyy[0], e.y0);
  EXPECT_FLOAT_EQ(s.joyz[0], e.z0);
  EXPECT_FLOAT_EQ(s.joyx[1], e.x1);
  EXPECT_FLOAT_EQ(s.joyy[1], e.y1);
  EXPECT_FLOAT_EQ(s.joyz[1], e.z1);
}

std::string Pressed(const KXJoyState& s) {
  std::string out;
  for (int b = 0; b < kJoyButtons; ++b) {
    if (s.buttons[b]) out += std::to_string(b) + " ";
  }
  return out;
}

// Seven distinct axis values; a device reporting n axes reports the first n.
const float kAxes[7] = {0.11f, -0.22f, 0.33f, -0.44f, 0.55f, -0.66f, 0.77f};

TEST(JoystickLayout, AxesAndTriggersOfEachLayout) {
  const struct {
    const char* name;
    int axes, buttons;
    std::vector<int> pressed;  // device buttons held
    Sticks expected;
  } cases[] = {
      // Layout A: y up, second stick from axes 4 and 3, triggers as +axis 2 and -axis 2.
      {"5 axes, 14 buttons: layout A", 5, 14, {6, 7}, {0.11f, 0.22f, 0.33f, 0.55f, 0.44f, -0.33f}},
      // Layout B: axes 0..3 as they come (second y negated), triggers from buttons 6 and 7.
      {"5 axes, 15 buttons: layout B", 5, 15, {}, {0.11f, -0.22f, 0, 0.33f, 0.44f, 0}},
      {"layout B, left trigger held", 4, 16, {6}, {0.11f, -0.22f, 1, 0.33f, 0.44f, 0}},
      {"layout B, right trigger held", 6, 12, {7}, {0.11f, -0.22f, 0, 0.33f, 0.44f, 1}},
      {"5 axes, 13 buttons: layout B", 5, 13, {6, 7}, {0.11f, -0.22f, 1, 0.33f, 0.44f, 1}},
      {"4 axes, 14 buttons: layout B", 4, 14, {}, {0.11f, -0.22f, 0, 0.33f, 0.44f, 0}},
      // Axes and buttons the device lacks read as 0 and released.
      {"layout B, two axes", 2, 15, {}, {0.11f, -0.22f, 0, 0, 0, 0}},
      {"layout B, no axes", 0, 15, {}, {0, 0, 0, 0, 0, 0}},
      {"layout B, seven buttons", 7, 7, {6}, {0.11f, -0.22f, 1, 0.33f, 0.44f, 0}},
      {"layout B, no buttons", 3, 0, {}, {0.11f, -0.22f, 0, 0.33f, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Past each count the arrays hold values that must never be read: far axes, held buttons.
    std::vector<float> axes(16, 0.99f);
    std::copy(kAxes, kAxes + std::min(c.axes, 7), axes.begin());
    std::vector<unsigned char> buttons(32, GLFW_PRESS);
    std::fill(buttons.begin(), buttons.begin() + c.buttons, GLFW_RELEASE);
    for (const int d : c.pressed) buttons[d] = GLFW_PRESS;
    ExpectSticks(KXMapJoystick(axes.data(), c.axes, buttons.data(), c.buttons), c.expected);
  }
}

TEST(JoystickLayout, EachDeviceButtonGivesItsProgramButton) {
  // Device button -> program button (-1: none) per layout.
  const struct {
    int device, layoutA, layoutB;
  } cases[] = {
      {0, 0, 2},   {1, 1, 0},   {2, 2, 1},    {3, 3, 3},   {4, 4, 4},    {5, 5, 5},
      {6, 6, -1},  {7, 7, -1},  {8, 12, 6},   {9, 13, 7},  {10, 9, 12},  {11, 10, 13},
      {12, 11, 9}, {13, 8, 10}, {14, -1, 11}, {15, -1, 8}, {16, -1, -1}, {31, -1, -1},
  };
  const float axes[5] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE("device button " + std::to_string(c.device));
    std::vector<unsigned char> buttons(32, GLFW_RELEASE);
    buttons[c.device] = GLFW_PRESS;
    const KXJoyState a = KXMapJoystick(axes, 5, buttons.data(), 14);
    const KXJoyState b = KXMapJoystick(axes, 5, buttons.data(), 32);
    EXPECT_EQ(Pressed(a), c.device < 14 && c.layoutA >= 0 ? std::to_string(c.layoutA) + " " : "");
    EXPECT_EQ(Pressed(b), c.layoutB >= 0 ? std::to_string(c.layoutB) + " " : "");
  }
}

TEST(JoystickLayout, AllDeviceButtonsHeldSetProgramButtonsZeroToThirteenOnly) {
  const std::vector<unsigned char> held(64, GLFW_PRESS);
  const float axes[8] = {};
  const std::string all = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 ";
  EXPECT_EQ(Pressed(KXMapJoystick(axes, 5, held.data(), 14)), all);
  EXPECT_EQ(Pressed(KXMapJoystick(axes, 8, held.data(), 64)), all);
  // A short device: buttons 6.. of layout B read device buttons 8.. that it does not have.
  EXPECT_EQ(Pressed(KXMapJoystick(axes, 4, held.data(), 8)), "0 1 2 3 4 5 ");
}

TEST(JoystickLayout, NullArraysWithNoCountReadAsNothing) {
  const KXJoyState s = KXMapJoystick(nullptr, 0, nullptr, 0);
  ExpectSticks(s, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Pressed(s), "");
  const KXJoyState n = KXMapJoystick(nullptr, -3, nullptr, -1);
  EXPECT_EQ(Pressed(n), "");
}

TEST(GamepadMapping, SticksPointUpAndTriggersRunFromZeroToOne) {
  const struct {
    const char* name;
    float lx, ly, rx, ry, lt, rt;  // as GLFW reports them: y down, triggers -1..1
    Sticks expected;
  } cases[] = {
      {"at rest", 0, 0, 0, 0, -1, -1, {0, 0, 0, 0, 0, 0}},
      {"left stick up-right, right stick down-left",
       0.5f,
       -0.75f,
       -0.25f,
       1,
       -1,
       -1,
       {0.5f, 0.75f, 0, -0.25f, -1, 0}},
      {"triggers fully pulled", 0, 0, 0, 0, 1, 1, {0, 0, 1, 0, 0, 1}},
      {"triggers half pulled", 0, 0, 0, 0, 0, -0.5f, {0, 0, 0.5f, 0, 0, 0.25f}},
      {"triggers out of range are held to 0..1", 0, 0, 0, 0, -1.5f, 2, {0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GLFWgamepadstate pad = {};
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = c.lx;
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = c.ly;
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_X] = c.rx;
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y] = c.ry;
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = c.lt;
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = c.rt;
    ExpectSticks(KXMapGamepad(pad), c.expected);
  }
}

TEST(GamepadMapping, EachGamepadButtonGivesItsProgramButton) {
  const struct {
    const char* name;
    int gamepad, program;  // -1: none
  } cases[] = {
      {"A", GLFW_GAMEPAD_BUTTON_A, kJoyButtonA},
      {"B", GLFW_GAMEPAD_BUTTON_B, kJoyButtonB},
      {"X", GLFW_GAMEPAD_BUTTON_X, kJoyButtonX},
      {"Y", GLFW_GAMEPAD_BUTTON_Y, kJoyButtonY},
      {"left bumper", GLFW_GAMEPAD_BUTTON_LEFT_BUMPER, 4},
      {"right bumper", GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER, 5},
      {"back", GLFW_GAMEPAD_BUTTON_BACK, 6},
      {"start", GLFW_GAMEPAD_BUTTON_START, 7},
      {"guide", GLFW_GAMEPAD_BUTTON_GUIDE, -1},
      {"left stick press", GLFW_GAMEPAD_BUTTON_LEFT_THUMB, 12},
      {"right stick press", GLFW_GAMEPAD_BUTTON_RIGHT_THUMB, 13},
      {"d-pad up", GLFW_GAMEPAD_BUTTON_DPAD_UP, 9},
      {"d-pad right", GLFW_GAMEPAD_BUTTON_DPAD_RIGHT, 10},
      {"d-pad down", GLFW_GAMEPAD_BUTTON_DPAD_DOWN, 11},
      {"d-pad left", GLFW_GAMEPAD_BUTTON_DPAD_LEFT, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GLFWgamepadstate pad = {};
    pad.buttons[c.gamepad] = GLFW_PRESS;
    EXPECT_EQ(Pressed(KXMapGamepad(pad)), c.program >= 0 ? std::to_string(c.program) + " " : "");
  }
}

// [SECTION] Ports over made-up devices

// A GLFW host whose joysticks are made up: each present id reports its own id as the first
// stick's x and presses program button id % 14.
class JoyHost : public KXGlfwGame {
 public:
  std::set<int> present;    // GLFW ids with a device
  std::set<int> unplugged;  // present at the scan, no state since
  int presence_queries = 0;

 protected:
  bool JoystickPresent(int id) override {
    ++presence_queries;
    return present.count(id) > 0;
  }
  bool ReadJoystick(int id, KXJoyState* state) override {
    if (!present.count(id) || unplugged.count(id)) return false;
    *state = KXJoyState();
    state->joyx[0] = static_cast<float>(id);
    state->buttons[id % 14] = true;
    return true;
  }
};

struct PolledArrays {
  Array<float> joyx{9, 9}, joyy{9, 9}, joyz{9, 9};
  Array<bool> buttons = Array<bool>(32);
  bool Poll(KXGame& host, int port) { return host.PollJoystick(port, joyx, joyy, joyz, buttons); }
};

TEST(JoystickPorts, PortsAreTheFirstFourPresentIdsInOrder) {
  JoyHost host;
  host.present = {1, 3, 4, 7, 9};  // five joysticks
  const struct {
    int port;
    bool polled;
    int id;  // GLFW id the port reads
  } cases[] = {{0, true, 1},  {1, true, 3},   {2, true, 4},  {3, true, 7},
               {4, false, 0}, {-1, false, 0}, {16, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("port " + std::to_string(c.port));
    PolledArrays a;
    ASSERT_EQ(a.Poll(host, c.port), c.polled);
    if (c.polled) {
      EXPECT_EQ(a.joyx[0], c.id);
      EXPECT_TRUE(a.buttons[c.id % 14]);
      EXPECT_EQ(a.joyy[1], 0);
    } else {
      EXPECT_EQ(a.joyx[0], 9);  // untouched
    }
  }
  EXPECT_EQ(host.CountJoysticks(false), 4);
}

TEST(JoystickPorts, TheFirstScanFixesThePorts) {
  JoyHost host;
  host.present = {2};
  PolledArrays a;
  EXPECT_FALSE(a.Poll(host, 1));  // scans: one joystick
  const int queries = host.presence_queries;
  EXPECT_GT(queries, 0);
  host.present = {0, 2};  // plugged in later: not seen
  EXPECT_FALSE(a.Poll(host, 1));
  EXPECT_EQ(host.CountJoysticks(false), 1);
  EXPECT_EQ(host.presence_queries, queries);
  ASSERT_TRUE(a.Poll(host, 0));
  EXPECT_EQ(a.joyx[0], 2);
  // Only an explicit rescan sees it.
  EXPECT_EQ(host.CountJoysticks(true), 2);
  ASSERT_TRUE(a.Poll(host, 0));
  EXPECT_EQ(a.joyx[0], 0);
}

TEST(JoystickPorts, AnUnpluggedJoystickLeavesTheArraysUntouched) {
  JoyHost host;
  host.present = {0, 5};
  host.unplugged = {0};
  PolledArrays a;
  EXPECT_FALSE(a.Poll(host, 0));
  EXPECT_EQ(a.joyx[0], 9);
  EXPECT_EQ(a.joyz[1], 9);
  EXPECT_TRUE(a.Poll(host, 1));
  EXPECT_EQ(a.joyx[0], 5);
}

TEST(JoystickPorts, ShortArraysGetWhatFits) {
  JoyHost host;
  host.present = {13};
  Array<float> one{7}, none;
  Array<bool> few(3);
  ASSERT_TRUE(host.PollJoystick(0, one, none, none, few));
  EXPECT_EQ(one[0], 13);
  ASSERT_TRUE(host.PollJoystick(0, none, none, none, Array<bool>()));
}

TEST(JoystickPorts, NoJoysticksNoPorts) {
  JoyHost host;
  PolledArrays a;
  for (int port = 0; port < 4; ++port) EXPECT_FALSE(a.Poll(host, port));
  EXPECT_EQ(host.CountJoysticks(true), 0);
  EXPECT_EQ(host.presence_queries, 32);  // every id, once per scan
}

}  // namespace
