// The framework's per-update step and control table over a real input device: the keyboard
// and joypad rows, mixed controls, the player readers, the pointer table and pointer pad, the
// touch queries, frame counting, hot keys, the clear colour, volumes, and the small switches.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "kova/controls.h"
#include "tests/kova/device_fixture.h"

namespace {

using ControlsTest = DeviceTest;
using Expected = std::vector<std::pair<int, float>>;  // control number, value

// Every control of a row: the listed ones have their values, all others are 0.
void ExpectRow(int row, const Expected& expected) {
  // Builds the whole expected row, zero by default, so a control that was not listed but is set
  // would fail. A control listed twice keeps its later value.
  std::vector<float> want(kControlsPerRow, 0);
  for (const auto& [control, value] : expected) want[control] = value;
  for (int c = 0; c < kControlsPerRow; ++c) {
    // Rows lie one after another in the flat table: row r, control c sits at r * kControlsPerRow +
    // c. EXPECT_FLOAT_EQ allows a few ulps, so ramp values such as -0.4f compare as equal.
    EXPECT_FLOAT_EQ(kx_kova_KOVA_Control[row * kControlsPerRow + c], want[c])
        << "row " << row << " control " << c;
  }
}

// [SECTION] Keyboard row

TEST_F(ControlsTest, DirectionKeysRampTheLeftStickAndReleaseLetsItFallBack) {
  // Mixing is switched off so row 0 holds the keyboard alone. With it on, the keyboard is also
  // added into row 1, as the mixed-controls test shows.
  kx_kova_KOVA_MixControls = 0;
  // The traced values show the rules. A held key moves the stick 0.4 per update and stops at ±1
  // (-0.4, -0.8, -1). With nothing held, the stick falls back 0.25 per update to 0 (-1, -0.75, …,
  // 0). An opposite key takes 0.4 off (0.8 to 0.4). Opposite keys held together freeze the stick
  // where it is. From 0.8, a release gives 0.55 and then 0.3, and 0.4 decays to 0.15.
  const struct {
    const char* name;
    int control;                         // 21 or 22
    std::vector<std::vector<int>> held;  // keys held in each update
    std::vector<float> values;           // the control after each update
  } cases[] = {
      {"left held, released",
       kControlStickX,
       {{kKeyLeft}, {kKeyLeft}, {kKeyLeft}, {}, {}, {}, {}, {}},
       {-0.4f, -0.8f, -1, -0.75f, -0.5f, -0.25f, 0, 0}},
      {"D held twice, A once",
       kControlStickX,
       {{'D'}, {'D'}, {'A'}, {}},
       {0.4f, 0.8f, 0.4f, 0.15f}},
      {"left and right together hold it and stop the decay",
       kControlStickX,
       {{kKeyPad6}, {kKeyLeft, kKeyRight}, {'A', 'D'}, {}},
       {0.4f, 0.4f, 0.4f, 0.15f}},
      {"up held, released",
       kControlStickY,
       {{kKeyUp}, {'W'}, {}, {}},
       {-0.4f, -0.8f, -0.55f, -0.3f}},
      {"down keys", kControlStickY, {{kKeyPad5}, {'S'}, {kKeyPad2}}, {0.4f, 0.8f, 1}},
      {"up and down together",
       kControlStickY,
       {{kKeyDown}, {kKeyUp, kKeyDown}, {}},
       {0.4f, 0.4f, 0.15f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The stick keeps its value between updates, so the last case's leftover (for example 0.15)
    // would otherwise become this case's starting point.
    kx_kova_KOVA_Control[c.control] = 0;
    for (size_t i = 0; i < c.held.size(); ++i) {
      Hold(c.held[i]);
      Update();
      // Control(0, …) reads row 0, the keyboard row, because mixing is off.
      EXPECT_FLOAT_EQ(Control(0, c.control), c.values[i]) << "update " << i;
    }
    // Holding nothing ends the case so its keys do not carry into the next one.
    Hold({});
  }
}

// One update with a single key held leaves row 0 with just that key's flag at 1. A direction key
// also moves its stick by the first ramp step of ±0.4. 'E' maps to nothing, and every pad row
// stays blank.
TEST_F(ControlsTest, EachKeySetsItsControlAndNoOther) {
  kx_kova_KOVA_MixControls = 0;
  const struct {
    int key;
    Expected row;
  } cases[] = {
      {kKeyUp, {{kControlUp, 1}, {kControlStickY, -0.4f}}},
      {'W', {{kControlUp, 1}, {kControlStickY, -0.4f}}},
      {kKeyPad8, {{kControlUp, 1}, {kControlStickY, -0.4f}}},
      {kKeyDown, {{kControlDown, 1}, {kControlStickY, 0.4f}}},
      {'S', {{kControlDown, 1}, {kControlStickY, 0.4f}}},
      {kKeyPad2, {{kControlDown, 1}, {kControlStickY, 0.4f}}},
      {kKeyPad5, {{kControlDown, 1}, {kControlStickY, 0.4f}}},
      {kKeyLeft, {{kControlLeft, 1}, {kControlStickX, -0.4f}}},
      {'A', {{kControlLeft, 1}, {kControlStickX, -0.4f}}},
      {kKeyPad4, {{kControlLeft, 1}, {kControlStickX, -0.4f}}},
      {kKeyRight, {{kControlRight, 1}, {kControlStickX, 0.4f}}},
      {'D', {{kControlRight, 1}, {kControlStickX, 0.4f}}},
      {kKeyPad6, {{kControlRight, 1}, {kControlStickX, 0.4f}}},
      {'Z', {{kControlFire, 1}}},
      {'J', {{kControlFire, 1}}},
      {kKeySpace, {{kControlFire, 1}}},
      {kKeyEnter, {{kControlFire, 1}}},
      {'X', {{kControlBack, 1}}},
      {'K', {{kControlBack, 1}}},
      {kKeyControl, {{kControlBack, 1}}},
      {'C', {{kControlButton3, 1}}},
      {'L', {{kControlButton3, 1}}},
      {kKeyShift, {{kControlButton3, 1}}},
      {'V', {{kControlButton4, 1}}},
      {'I', {{kControlButton4, 1}}},
      {'B', {{kControlButton5, 1}}},
      {'U', {{kControlButton5, 1}}},
      {'N', {{kControlButton6, 1}}},
      {'O', {{kControlButton6, 1}}},
      {kKeyEscape, {{kControlPause, 1}}},
      {kKeyGrave, {{kControlPause, 1}}},
      {kKeyDelete, {{kControlPause, 1}}},
      {kKeyBackspace, {{kControlPause, 1}}},
      {'E', {}},  // no control
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    // Only the sticks are zeroed, because they carry over and would start this key's ramp from the
    // last key's value. The flags are expected back at 0 for the new key without any reset.
    kx_kova_KOVA_Control[kControlStickX] = kx_kova_KOVA_Control[kControlStickY] = 0;
    Hold({c.key});
    Update();
    ExpectRow(0, c.row);
    // Rows from 1 up belong to the pads. With mixing off, no key may leak into them.
    for (int row = 1; row < kControlRows; ++row) ExpectRow(row, {});
  }
}

// A key pressed and released before the update has read it still counts as held for that one
// update, and reads 0 on the next.
TEST_F(ControlsTest, ATapBetweenTwoUpdatesIsHeldForOne) {
  kx_kova_KOVA_MixControls = 0;
  for (const int key : {kKeyEnter, kKeyDown, int(kKeyJoyFirst)}) {
    SCOPED_TRACE("key " + std::to_string(key));
    // Keys numbered from kKeyJoyFirst up belong to the first pad, so they land in row 1. That key
    // is expected as the fire control.
    const int row = key >= kKeyJoyFirst ? 1 : 0;
    const int control = key == kKeyDown ? kControlDown : kControlFire;
    // Down and up again before the update reads the keys.
    input->p_KeyEvent(kEventKeyDown, key);
    input->p_KeyEvent(kEventKeyUp, key);
    Update();
    EXPECT_EQ(Control(row, control), 1);
    Update();
    EXPECT_EQ(Control(row, control), 0);
  }
}

// [SECTION] Joypad rows

TEST_F(ControlsTest, JoypadButtonsCrossAndSticksFillTheirRow) {
  // Each case sets one pad and checks that row pad + 1 matches and every other row is blank. In a
  // Joy, the first pair is {left x, right x}, the second is {left y, right y}, and the third is
  // the pad's held buttons.
  kx_kova_KOVA_MixControls = 0;
  // The left-stick cases pin the dead zone. If both axes stay under 0.3 (0.2, -0.25), nothing is
  // set. Once one axis reaches 0.3, both raw values are kept, even a small one (0.5 with 0.2). A
  // direction flag needs more than 0.3: 0.3 sets none, while 0.5 and -0.6 do. The right stick sets
  // no flags. At 0.3 on both axes it stays blank, but 0.4 on one axis brings in both values.
  const struct {
    const char* name;
    int pad;
    KovaHost::Joy joy;
    int updates;
    int invert_left, invert_right, disabled;
    Expected row;
  } cases[] = {
      {"button 1 fires", 0, {{0, 0}, {0, 0}, {kPadButton1}}, 1, 0, 0, 0, {{kControlFire, 1}}},
      {"button 2 backs", 0, {{0, 0}, {0, 0}, {kPadButton1 + 1}}, 1, 0, 0, 0, {{kControlBack, 1}}},
      {"button 6", 0, {{0, 0}, {0, 0}, {kPadButton6}}, 1, 0, 0, 0, {{kControlButton6, 1}}},
      {"back pauses", 0, {{0, 0}, {0, 0}, {kPadBack}}, 1, 0, 0, 0, {{kControlPause, 1}}},
      {"start pauses", 0, {{0, 0}, {0, 0}, {kPadStart}}, 1, 0, 0, 0, {{kControlPause, 1}}},
      {"guide pauses", 0, {{0, 0}, {0, 0}, {kPadGuide}}, 1, 0, 0, 0, {{kControlPause, 1}}},
      {"cross up",
       0,
       {{0, 0}, {0, 0}, {kPadUp}},
       1,
       0,
       0,
       0,
       {{kControlUp, 1}, {kControlStickY, -0.4f}}},
      {"cross down",
       0,
       {{0, 0}, {0, 0}, {kPadDown}},
       1,
       0,
       0,
       0,
       {{kControlDown, 1}, {kControlStickY, 0.4f}}},
      {"cross left twice",
       0,
       {{0, 0}, {0, 0}, {kPadLeft}},
       2,
       0,
       0,
       0,
       {{kControlLeft, 1}, {kControlStickX, -0.8f}}},
      {"cross right",
       0,
       {{0, 0}, {0, 0}, {kPadRight}},
       1,
       0,
       0,
       0,
       {{kControlRight, 1}, {kControlStickX, 0.4f}}},
      {"third pad's button 2",
       2,
       {{0, 0}, {0, 0}, {kPadButton1 + 1}},
       1,
       0,
       0,
       0,
       {{kControlBack, 1}}},
      {"left stick inside the dead zone", 0, {{0.2f, 0}, {-0.25f, 0}, {}}, 1, 0, 0, 0, {}},
      {"left stick out keeps both raw values",
       0,
       {{0.5f, 0}, {0.2f, 0}, {}},
       1,
       0,
       0,
       0,
       {{kControlStickX, 0.5f}, {kControlStickY, 0.2f}, {kControlRight, 1}}},
      {"left stick at the dead zone's edge",
       0,
       {{0.3f, 0}, {0, 0}, {}},
       1,
       0,
       0,
       0,
       {{kControlStickX, 0.3f}}},
      {"stick replaces the cross's ramp",
       1,
       {{0.5f, 0}, {0, 0}, {kPadLeft}},
       2,
       0,
       0,
       0,
       {{kControlStickX, 0.5f}, {kControlLeft, 1}, {kControlRight, 1}}},
      {"left stick up",
       0,
       {{0, 0}, {-0.6f, 0}, {}},
       1,
       0,
       0,
       0,
       {{kControlStickY, -0.6f}, {kControlUp, 1}}},
      {"left stick up, inverted",
       0,
       {{0, 0}, {-0.6f, 0}, {}},
       1,
       1,
       0,
       0,
       {{kControlStickY, 0.6f}, {kControlDown, 1}}},
      {"right stick inverted leaves the left alone",
       0,
       {{0, 0}, {-0.6f, 0}, {}},
       1,
       0,
       1,
       0,
       {{kControlStickY, -0.6f}, {kControlUp, 1}}},
      {"right stick under the threshold", 0, {{0, 0.3f}, {0, -0.3f}, {}}, 1, 0, 0, 0, {}},
      {"right stick over it",
       0,
       {{0, 0.2f}, {0, 0.4f}, {}},
       1,
       0,
       0,
       0,
       {{kControlRightX, 0.2f}, {kControlRightY, 0.4f}}},
      {"right stick inverted",
       3,
       {{0, 0.2f}, {0, 0.4f}, {}},
       1,
       0,
       1,
       0,
       {{kControlRightX, 0.2f}, {kControlRightY, -0.4f}}},
      {"a disabled pad's row is blank",
       0,
       {{0.7f, 0.5f}, {0.7f, 0.5f}, {kPadButton1, kPadLeft}},
       1,
       0,
       0,
       1,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Init restores the framework state between cases. Mixing is on by default (the mixed-controls
    // test relies on that), so it is switched off again after Init.
    kx_kova_Init();
    kx_kova_KOVA_MixControls = 0;
    kx_kova_KOVA_Set[kSetInvertLeftY] = c.invert_left;
    kx_kova_KOVA_Set[kSetInvertRightY] = c.invert_right;
    kx_kova_Joy_Disable[c.pad] = c.disabled;
    // Every port gets an idle pad, then only the case's pad gets input. So any value in another
    // row would be a leak.
    host.joys.assign(kJoyPorts, KovaHost::Joy{{0, 0}, {0, 0}, {}});
    host.joys[c.pad] = c.joy;
    // "cross left twice" runs two updates so the ramp reaches -0.8. "stick replaces the cross's
    // ramp" shows the stick's 0.5 winning over that ramp, while both the cross's left flag and the
    // stick's right flag are set.
    for (int i = 0; i < c.updates; ++i) Update();
    // Row 0 is the keyboard, so pad p fills row p + 1.
    for (int row = 0; row < kControlRows; ++row)
      ExpectRow(row, row == c.pad + 1 ? c.row : Expected{});
  }
}

// Disabling a pad blanks its whole row, including a stick it had ramped to -0.4.
TEST_F(ControlsTest, ADisabledPadLosesTheStickItHadRampedUp) {
  host.joys = {{{0, 0}, {0, 0}, {kPadLeft}}};
  kx_kova_KOVA_MixControls = 0;
  Update();
  ASSERT_FLOAT_EQ(Control(1, kControlStickX), -0.4f);
  kx_kova_Joy_Disable[0] = 1;
  Update();
  ExpectRow(1, {});
  kx_kova_Joy_Disable[0] = 0;
  Update();  // ramps again from 0
  // After re-enabling, the ramp starts again from 0, so the value is -0.4 and not -0.8.
  EXPECT_FLOAT_EQ(Control(1, kControlStickX), -0.4f);
}

// [SECTION] Mixed controls and the readers

TEST_F(ControlsTest, MixedControlsAddTheKeyboardToTheFirstPad) {
  // Mixing is left at its default of on here. The keyboard's fire (1 in row 0) is added to pad 0's
  // own fire (1), giving 2 in row 1.
  host.joys = {{{0, 0}, {0, 0}, {kPadButton1}}};
  Hold({kKeySpace});
  Update();
  EXPECT_EQ(Control(0, kControlFire), 1);
  EXPECT_EQ(Control(1, kControlFire), 2);
  // Player -2 adds up every row: 1 from row 0 plus 2 from row 1 makes 3. With mixing on, -1 reads
  // row 1. -3 reads the keyboard row alone.
  EXPECT_EQ(kx_kova_PlayKey(kControlFire, -2), 3);
  EXPECT_EQ(kx_kova_PlayKey(kControlFire, -1), 2);
  EXPECT_EQ(kx_kova_PlayKey(kControlFire, -3), 1);

  // The sticks add up too but stay within -1..1; the flags may reach 2.
  host.joys[0] = {{-0.9f, 0}, {0, 0}, {}};
  Hold({kKeyLeft});
  // Three updates ramp the keyboard stick to -1. Added to the pad's -0.9, the sum stays clamped at
  // -1. The left flags are not clamped: keyboard 1 plus pad 1 gives 2.
  for (int i = 0; i < 3; ++i) Update();
  EXPECT_FLOAT_EQ(Control(0, kControlStickX), -1);
  EXPECT_FLOAT_EQ(Control(1, kControlStickX), -1);
  EXPECT_EQ(Control(1, kControlLeft), 2);

  // With mixing off, row 1 falls back to the pad alone: -0.9 and a single flag.
  kx_kova_KOVA_MixControls = 0;
  Update();
  EXPECT_FLOAT_EQ(Control(1, kControlStickX), -0.9f);
  EXPECT_EQ(Control(1, kControlLeft), 1);
}

// Each row holds a distinct value, so a sum can be told apart from a single row. With kControlRows
// rows holding 1 to 5, the "any device" player -2 gives 15.
TEST_F(ControlsTest, PlayKeyReadsThePlayersRow) {
  // Row r holds r + 1 in the pause control, so every answer names its row or sum.
  for (int row = 0; row < kControlRows; ++row) {
    kx_kova_KOVA_Control[row * kControlsPerRow + kControlPause] = static_cast<float>(row + 1);
  }
  // The table traces the rules. Player p reads row p + 1 (player 1 gives 3, player 3 gives 5).
  // Player -1 reads row 0 with mixing off and row 1 with it on. -3 always reads row 0. Players out
  // of range (4, -4, 1000) and controls outside 0 to kControlsPerRow - 1 give 0.
  // kControlPauseAlias reads the pause control's values.
  const struct {
    int control, player, mixed;
    float value;
  } cases[] = {
      {kControlPause, -1, 0, 1},
      {kControlPause, -1, 1, 2},
      {kControlPause, -3, 1, 1},
      {kControlPause, -3, 0, 1},
      {kControlPause, -2, 0, 15},
      {kControlPause, -2, 1, 15},
      {kControlPause, 0, 1, 2},
      {kControlPause, 1, 0, 3},
      {kControlPause, 3, 0, 5},
      {kControlPause, 4, 0, 0},
      {kControlPause, -4, 1, 0},
      {kControlPause, 1000, 0, 0},
      {kControlPauseAlias, -1, 0, 1},
      {kControlPauseAlias, 2, 0, 4},
      {kControlPauseAlias, -2, 0, 15},
      {kControlFire, 2, 0, 0},
      {-1, 0, 0, 0},
      {kControlsPerRow, 0, 0, 0},  // not controls
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("control " + std::to_string(c.control) + " player " + std::to_string(c.player) +
                 " mixed " + std::to_string(c.mixed));
    kx_kova_KOVA_MixControls = c.mixed;
    EXPECT_EQ(kx_kova_PlayKey(c.control, c.player), c.value);
  }
}

// [SECTION] Pointer

TEST_F(ControlsTest, MouseAndTouchesBecomeVirtualUnits) {
  // Pixels are divided by KOVA_Scale to give units. At scale 2, 200 and 100 become 100 and 50.
  // With no button or touch down, mdAll stays 0, but the primary slot still follows the mouse.
  kx_kova_KOVA_Scale = 2;
  input->p_MouseEvent(kEventMouseMove, -1, 200, 100);
  Update();
  EXPECT_EQ(kx_kova_mdAll, 0);
  EXPECT_EQ(kx_kova_mx, 100);
  EXPECT_EQ(kx_kova_my, 50);
  EXPECT_EQ(kx_kova_KOVA_Touch[kTouchPrimary + 1], 100);

  // A touch with the mouse up is the primary pointer.
  input->p_TouchEvent(kEventTouchDown, 3, 41, 61);
  Update();
  // Each touch slot takes kTouchStride floats: the down flag, then x, then y. The pointer is read
  // again at every check, so it sees later updates.
  const float* slot3 = &kx_kova_KOVA_Touch[3 * kTouchStride];
  EXPECT_EQ(slot3[0], 1);
  // Slots keep fractions (41 / 2 = 20.5), while mx and my are truncated to 20 and 30.
  EXPECT_EQ(slot3[1], 20.5f);
  EXPECT_EQ(slot3[2], 30.5f);
  EXPECT_EQ(kx_kova_mdAll, 1);
  EXPECT_EQ(kx_kova_mx, 20);  // truncated
  EXPECT_EQ(kx_kova_my, 30);

  // With the mouse down too, slot 0 (the mouse) comes first.
  input->p_MouseEvent(kEventMouseDown, 0, 300, 400);
  // The mouse at 300 by 400 pixels becomes 150 by 200 units. Now that it is down, it takes over
  // from touch 3 as the primary pointer.
  Update();
  EXPECT_EQ(kx_kova_KOVA_Touch[0], 1);
  EXPECT_EQ(kx_kova_KOVA_Touch[1], 150);
  EXPECT_EQ(kx_kova_mx, 150);
  EXPECT_EQ(kx_kova_my, 200);

  // Released slots keep their last position.
  input->p_MouseEvent(kEventMouseUp, 0, 0, 0);
  input->p_TouchEvent(kEventTouchUp, 3, 0, 0);
  // Releasing clears the down flags but leaves the slots at their last position.
  Update();
  EXPECT_EQ(kx_kova_mdAll, 0);
  EXPECT_EQ(slot3[0], 0);
  EXPECT_EQ(slot3[1], 20.5f);
  EXPECT_EQ(kx_kova_KOVA_Touch[0], 0);
  EXPECT_EQ(kx_kova_KOVA_Touch[1], 150);
}

// Events arrive in pairs before a single update. The table shows the mouse lands in slot 0 and
// finger n lands in slot n.
TEST_F(ControlsTest, APressAndReleaseWithinOneUpdateStillReadsAsDown) {
  kx_kova_KOVA_Scale = 1;
  const struct {
    const char* name;
    bool mouse;  // the left button, or a touch
    int finger;  // the touch, when not the mouse
    int slot;    // the touch slot that reads as down
  } cases[] = {
      {"mouse click", true, 0, 0},
      {"tap with the first finger", false, 0, 0},
      {"tap with the sixth finger", false, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mouse) {
      input->p_MouseEvent(kEventMouseDown, 0, 200, 320);
      input->p_MouseEvent(kEventMouseUp, 0, 200, 320);
    } else {
      input->p_TouchEvent(kEventTouchDown, c.finger, 200, 320);
      input->p_TouchEvent(kEventTouchUp, c.finger, 200, 320);
    }
    Update();
    const float* slot = &kx_kova_KOVA_Touch[c.slot * kTouchStride];
    EXPECT_EQ(slot[0], 1);
    EXPECT_EQ(slot[1], 200);
    EXPECT_EQ(slot[2], 320);
    EXPECT_EQ(kx_kova_mdAll, 1);
    // At scale 1 the pixel position is the unit position, so a radius-1 circle around it finds the
    // press.
    EXPECT_EQ(kx_kova_MouseIn_Radius(200, 320, 1), 1);
    Update();  // released by the next one
    EXPECT_EQ(slot[0], 0);
    EXPECT_EQ(kx_kova_mdAll, 0);
  }
}

TEST_F(ControlsTest, FarAwayPointersAreHeldWithinReach) {
  // At scale 0.5 each pixel is 2 units, so 1e9 pixels becomes 2e9 units, which is clamped to
  // ±1,000,000.
  kx_kova_KOVA_Scale = 0.5f;
  // The first update sees the pointer up, so the press that follows sets a fresh anchor.
  Update();
  const struct {
    const char* name;
    bool touch;
    float x, y;          // pixels
    int mx, my;          // units, held within a million of the origin
    float pad_x, pad_y;  // the pointer pad, anchored at the first down
  } steps[] = {
      {"down far right, far up", false, 1e9f, -1e9f, 1000000, -1000000, 0, 0},
      {"dragged to the far left", false, -3e9f, -1e9f, -1000000, -1000000, -1, 0},
      {"a touch beyond the float range of ints", true, 3e38f, 3e38f, 1000000, 1000000, 0.125f, 1},
  };
  input->p_MouseEvent(kEventMouseDown, 0, steps[0].x, steps[0].y);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.touch) {
      input->p_MouseEvent(kEventMouseUp, 0, 0, 0);
      input->p_TouchEvent(kEventTouchDown, 2, s.x, s.y);
    } else {
      input->p_MouseEvent(kEventMouseMove, -1, s.x, s.y);
    }
    Update();
    EXPECT_EQ(kx_kova_mx, s.mx);
    EXPECT_EQ(kx_kova_my, s.my);
    EXPECT_FLOAT_EQ(kx_kova_mPadx, s.pad_x);
    EXPECT_FLOAT_EQ(kx_kova_mPady, s.pad_y);
  }
}

// With the console switch set, a touch still sets mdAll. Its slot, however, shows up (0) at
// kNoPointer, and mx and my are kNoPointer. So even a radius of 1000 finds nothing.
TEST_F(ControlsTest, TheConsoleBuildHidesTouchPositions) {
  kx_kova_isOuya = 1;
  input->p_TouchEvent(kEventTouchDown, 2, 40, 60);
  Update();
  EXPECT_EQ(kx_kova_KOVA_Touch[2 * kTouchStride], 0);
  EXPECT_EQ(kx_kova_KOVA_Touch[2 * kTouchStride + 1], kNoPointer);
  EXPECT_EQ(kx_kova_mdAll, 1);
  EXPECT_EQ(kx_kova_mx, kNoPointer);
  EXPECT_EQ(kx_kova_my, kNoPointer);
  EXPECT_EQ(kx_kova_MouseIn_Radius(40, 60, 1000), 0);
}

// Each row is one pointer event followed by an update, traced from the state the row before left.
// msx and msy are the change since the last update: 180 - 100 = 80, 108 - 180 = -72, 76 - 108 =
// -32, 30 - 100 = -70. A pointer that moves far from the anchor drags it along (to 108 for x, to
// 92 for y). A pointer 32 left of the anchor gives a pad x of -0.5.
TEST_F(ControlsTest, APointerHeldActsAsAStickAroundWhereItWentDown) {
  Update();  // the pointer seen up: no anchor, no previous position
  // The latch is set by hand. The table shows it stays 1 while the pointer is held and is freed by
  // the update that sees the pointer up.
  kx_kova_mdis[0] = 1;
  const struct {
    const char* name;
    int event;  // mouse down, move or up
    float x, y;
    // mwx (and mwy) follow the pointer only while it is down and read kNoPointer once it is up. On
    // release, the anchor becomes kNoPointer while the pad and msx/msy keep their last values. A
    // new press re-anchors and zeroes the pad, but msx/msy are not recomputed across the jump.
    int mdAll, mx, my, anchor_x, anchor_y, mwx, msx, msy, mdis0;
    float pad_x, pad_y;
  } steps[] = {
      {"down", kEventMouseDown, 100, 100, 1, 100, 100, 100, 100, 100, 0, 0, 1, 0, 0},
      {"right past full", kEventMouseMove, 180, 100, 1, 180, 100, 108, 100, 180, 80, 0, 1, 1, 0},
      {"back to the anchor", kEventMouseMove, 108, 100, 1, 108, 100, 108, 100, 108, -72, 0, 1, 0,
       0},
      {"held still", kEventMouseMove, 108, 100, 1, 108, 100, 108, 100, 108, 0, 0, 1, 0, 0},
      {"half left, far up", kEventMouseMove, 76, 30, 1, 76, 30, 108, 92, 76, -32, -70, 1, -0.5f,
       -1},
      {"up", kEventMouseUp, 76, 30, 0, 76, 30, kNoPointer, 92, kNoPointer, -32, -70, 0, -0.5f, -1},
      {"down elsewhere", kEventMouseDown, 300, 20, 1, 300, 20, 300, 20, 300, -32, -70, 0, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    // A move carries -1 as its button, while down and up use button 0.
    input->p_MouseEvent(s.event, s.event == kEventMouseMove ? -1 : 0, s.x, s.y);
    Update();
    EXPECT_EQ(kx_kova_mdAll, s.mdAll);
    EXPECT_EQ(kx_kova_mx, s.mx);
    EXPECT_EQ(kx_kova_my, s.my);
    EXPECT_EQ(kx_kova_mPadcx, s.anchor_x);
    EXPECT_EQ(kx_kova_mPadcy, s.anchor_y);
    EXPECT_EQ(kx_kova_mwx, s.mwx);
    EXPECT_EQ(kx_kova_mwy, s.mdAll ? s.my : kNoPointer);
    EXPECT_EQ(kx_kova_msx, s.msx);
    EXPECT_EQ(kx_kova_msy, s.msy);
    EXPECT_EQ(kx_kova_mdis[0], s.mdis0);
    EXPECT_FLOAT_EQ(kx_kova_mPadx, s.pad_x);
    EXPECT_FLOAT_EQ(kx_kova_mPady, s.pad_y);
  }
}

// With mouse control off, the pad value stays 0. The anchor and the movement (180 - 100 = 80) are
// still tracked.
TEST_F(ControlsTest, WithoutMouseControlThePadStaysPut) {
  kx_kova_KOVA_AllowMouseControl = 0;
  Update();
  input->p_MouseEvent(kEventMouseDown, 0, 100, 100);
  Update();
  input->p_MouseEvent(kEventMouseMove, -1, 180, 100);
  Update();
  EXPECT_EQ(kx_kova_mPadx, 0);
  EXPECT_EQ(kx_kova_mPadcx, 100);  // anchored all the same
  EXPECT_EQ(kx_kova_msx, 80);
}

TEST_F(ControlsTest, ControlXReadsThePointerPadWhileHeldForTheFirstPlayer) {
  // Pad 0 is idle. Pad 1, which is player 1, has its left stick x at 0.8 and its right stick x at
  // 0.6.
  host.joys = {{{0, 0}, {0, 0}, {}}, {{0.8f, 0.6f}, {0, 0}, {}}};
  Update();
  input->p_MouseEvent(kEventMouseDown, 0, 100, 100);
  Update();
  input->p_MouseEvent(kEventMouseMove, -1, 132, 100);
  Update();
  // 32 units right of the anchor gives 0.5. The assertion stops the test if this setup does not
  // hold, because every expectation below depends on it.
  ASSERT_FLOAT_EQ(kx_kova_mPadx, 0.5f);
  // While the pointer is held, players -1 and 0 read the pointer pad for both sticks. Player 1
  // reads its own pad. -2 gives 0.8 whether the pointer is held or not. Keyboard-only -3, stick 2
  // and player 4 give 0. After release, -1 and 0 drop to the idle first pad's 0.
  const struct {
    const char* name;
    int player, stick;
    float held, released;  // pointer down, pointer up
  } cases[] = {
      {"keyboard or mixed", -1, 0, 0.5f, 0},
      {"first pad", 0, 0, 0.5f, 0},
      {"first pad, right stick", 0, 1, 0.5f, 0},
      {"second pad", 1, 0, 0.8f, 0.8f},
      {"second pad, right stick", 1, 1, 0.6f, 0.6f},
      {"any device", -2, 0, 0.8f, 0.8f},
      {"keyboard alone", -3, 0, 0, 0},
      {"no stick 2", 1, 2, 0, 0},
      {"no player 4", 4, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(kx_kova_ControlX(c.player, c.stick), c.held);
  }
  input->p_MouseEvent(kEventMouseUp, 0, 132, 100);
  Update();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", released");
    EXPECT_FLOAT_EQ(kx_kova_ControlX(c.player, c.stick), c.released);
  }
}

// Touch 1 sits at 100, 50. MouseIn takes a top-left corner plus a size, MouseIn_Centered takes a
// centre plus the full size, and both include their edges. For example, 95, 45 with width 10 spans
// x from 90 to 100 and catches the touch at 100. Width 9 spans only 90.5 to 99.5 and misses it.
TEST_F(ControlsTest, TouchQueriesTestTheTouchSlotsWithEdgesIncluded) {
  input->p_TouchEvent(kEventTouchDown, 1, 100, 50);
  Update();
  // The primary pointer is elsewhere; the queries never look at it.
  kx_kova_KOVA_Touch[kTouchPrimary + 1] = 500;
  kx_kova_KOVA_Touch[kTouchPrimary + 2] = 500;
  const struct {
    const char* name;
    int (*query)(float, float, float, float);  // MouseIn or MouseIn_Centered
    float x, y, w, h;
    int inside;
  } boxes[] = {
      {"box around", kx_kova_MouseIn, 90, 40, 20, 20, 1},
      {"top-left corner", kx_kova_MouseIn, 100, 50, 10, 10, 1},
      {"bottom-right corner", kx_kova_MouseIn, 90, 40, 10, 10, 1},
      {"a point box", kx_kova_MouseIn, 100, 50, 0, 0, 1},
      {"just left of it", kx_kova_MouseIn, 90, 40, 9.5f, 20, 0},
      {"just below it", kx_kova_MouseIn, 90, 50.5f, 20, 20, 0},
      {"the primary pointer's place", kx_kova_MouseIn, 490, 490, 20, 20, 0},
      {"centred on it", kx_kova_MouseIn_Centered, 100, 50, 2, 2, 1},
      {"centred, edge on it", kx_kova_MouseIn_Centered, 95, 45, 10, 10, 1},
      {"centred, short of it", kx_kova_MouseIn_Centered, 95, 45, 9, 10, 0},
      {"centred on the primary pointer", kx_kova_MouseIn_Centered, 500, 500, 10, 10, 0},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.query(b.x, b.y, b.w, b.h), b.inside);
  }
  const struct {
    float x, y, r;
    int inside;
  } circles[] = {{103, 54, 5, 1}, {103, 54, 4.99f, 0}, {100, 50, 0, 1}, {500, 500, 1, 0}};
  for (const auto& c : circles) {
    SCOPED_TRACE("circle at " + std::to_string(c.x) + ", " + std::to_string(c.y) + " r " +
                 std::to_string(c.r));
    EXPECT_EQ(kx_kova_MouseIn_Radius(c.x, c.y, c.r), c.inside);
  }
  input->p_TouchEvent(kEventTouchUp, 1, 100, 50);
  Update();
  // The slot keeps its position after release, but its down flag is 0, so the query fails.
  EXPECT_EQ(kx_kova_MouseIn(90, 40, 20, 20), 0);  // up: no longer inside
}

TEST_F(ControlsTest, DistIsEuclidean) {
  const struct {
    float x1, y1, x2, y2, dist;
  } cases[] = {{0, 0, 3, 4, 5}, {1, 1, 1, 1, 0}, {-3, 0, 0, 4, 5}, {10, -2, -14, 5, 25}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(kx_kova_Dist(c.x1, c.y1, c.x2, c.y2), c.dist) << c.x1 << "," << c.y1;
  }
}

// [SECTION] The rest of the step

TEST_F(ControlsTest, TheFrameRateIsTheUpdateCountBetweenReadingsASecondApart) {
  // The rate is the number of updates until the mark moves a second on. Steps of 100 ms take 10
  // updates. Steps of 300 ms take 4 (to 1200). Steps of 17 ms take 59, since 58 × 17 = 986 falls
  // short. Steps of 1500 ms take 1. A clock going back 250 per step also takes 4.
  const struct {
    const char* name;
    int start, step;  // ms
    float rate;
  } cases[] = {
      {"100 ms apart", 2000, 100, 10},     {"300 ms apart", 2000, 300, 4},
      {"17 ms apart", 2000, 17, 59},       {"1.5 s apart", 2000, 1500, 1},
      {"clock going back", 5000, -250, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kx_kova_Init();
    host.clock = c.start;
    Update();  // a second from the clock's 0: the first count, which marks the start
    // Two whole counts.
    for (int round = 0; round < 2; ++round) {
      const float mark = kx_kova_KOVA_Data[kDataUpdateMark];
      int updates = 0;
      // The 1000-update cap ends the loop if the mark never moves, so a fault fails the
      // expectations below instead of hanging.
      while (kx_kova_KOVA_Data[kDataUpdateMark] == mark && updates < 1000) {
        host.clock += c.step;
        Update();
        ++updates;
      }
      EXPECT_EQ(kx_kova_KOVA_Data[kDataUpdateRate], c.rate) << "round " << round;
      EXPECT_EQ(kx_kova_KOVA_Data[kDataUpdateMark], host.clock);
      // The count since the mark restarts at 0 on the update that moves it.
      EXPECT_EQ(kx_kova_KOVA_Data[kDataUpdatesSince], 0);
    }
    // The total includes the very first update, which only set the starting mark.
    EXPECT_EQ(kx_kova_KOVA_Data[kDataUpdatesTotal], 1 + 2 * c.rate);
  }
}

// Only mode 10 keeps the pause flag and the cursor as they were. Modes 0, 1 and 11 clear the pause
// and put the cursor back at 1.
TEST_F(ControlsTest, OutsideOfPlayThePauseScreenIsReset) {
  const struct {
    int mode, paused, cursor;  // after the update
  } cases[] = {{0, 0, 1}, {1, 0, 1}, {10, 1, 0}, {11, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    kx_kova_KOVA_GameMode = c.mode;
    kx_kova_KOVA_Paused = 1;
    kx_kova_KOVA_MenuPos[kMenuPauseCursor] = 0;
    Update();
    EXPECT_EQ(kx_kova_KOVA_Paused, c.paused);
    EXPECT_EQ(kx_kova_KOVA_MenuPos[kMenuPauseCursor], c.cursor);
  }
}

TEST_F(ControlsTest, F1AndF2FlipTheirModesAndStoreThem) {
  const struct {
    int key;
    int* mode;
    int slot;
  } cases[] = {{kKeyF1, &kx_kova_KOVA_DebugMode, kSetFrameRate},
               {kKeyF2, &kx_kova_KOVA_ScreenshotMode, kSetScreenshot}};
  for (const auto& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    // Each tap flips the mode and copies it into its setting slot: 1, then 0, then 1.
    for (const int expected : {1, 0, 1}) {
      Tap(c.key);
      EXPECT_EQ(*c.mode, expected);
      EXPECT_EQ(kx_kova_KOVA_Set[c.slot], expected);
    }
    // Held keys act once.
    input->p_KeyEvent(kEventKeyDown, c.key);
    Update();
    Update();
    EXPECT_EQ(*c.mode, 0);
  }
  // Neither key touches full screen.
  EXPECT_EQ(kx_kova_KOVA_Fullscreen, 0);
}

TEST_F(ControlsTest, F11GoesFullScreenAtTheDesktopSizeAndBack) {
  using Request = KovaHost::WindowRequest;
  Tap(kKeyF11);
  EXPECT_EQ(kx_kova_KOVA_Fullscreen, 1);
  Tap(kKeyF11);
  EXPECT_EQ(kx_kova_KOVA_Fullscreen, 0);
  // Going full screen requests a window at the desktop size, and going back requests 640 by 480.
  // The third value of each request is passed as the table shows.
  EXPECT_EQ(host.windows,
            (std::vector<Request>{{KovaHost::kDesktopWidth, KovaHost::kDesktopHeight, 1},
                                  {640, 480, 6}}));
  // The flip is called directly, not through the key, and switches to full screen again. The app's
  // device size then reports the desktop size.
  kx_kova_FullscreenFlip();
  EXPECT_EQ(kx_app_DeviceWidth(), KovaHost::kDesktopWidth);  // the app sees the new size
  EXPECT_EQ(kx_app_DeviceHeight(), KovaHost::kDesktopHeight);
}

TEST_F(ControlsTest, WithNoMonitorFullScreenKeepsTheWindowsSize) {
  using Request = KovaHost::WindowRequest;
  // A desktop mode of 0 by 0 makes full screen keep the current 640 by 480 window size.
  kx_app__desktopMode = gc_new<c_DisplayMode>()->m_new(0, 0);  // no monitor reports a size
  Tap(kKeyF11);
  EXPECT_EQ(kx_kova_KOVA_Fullscreen, 1);
  EXPECT_EQ(host.windows, (std::vector<Request>{{640, 480, 1}}));
}

TEST_F(ControlsTest, F4EndsTheProgramCleanlyInTheMiddleOfAGame) {
  // In the threadsafe style, the death test re-runs the test in a child process. That child must
  // exit with code 0 when F4 is tapped in mode 10.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kx_kova_KOVA_GameMode = 10;
  EXPECT_EXIT(Tap(kKeyF4), testing::ExitedWithCode(0), "");
}

TEST_F(ControlsTest, TheClearColourEasesASixteenthOfTheWayPerUpdate) {
  const struct {
    float now, aim, first, second;
  } cases[] = {{0, 160, 10, 19.375f}, {255, 0, 239.0625f, 224.12109375f}, {100, 100, 100, 100}};
  for (int i = 0; i < 3; ++i) {
    kx_kova_KOVA_DrawStyle[kStyleBgRed + i] = cases[i].now;
    kx_kova_KOVA_DrawStyle[kStyleBgAimRed + i] = cases[i].aim;
  }
  Update();
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(kx_kova_KOVA_DrawStyle[kStyleBgRed + i], cases[i].first) << i;
  Update();
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(kx_kova_KOVA_DrawStyle[kStyleBgRed + i], cases[i].second) << i;
  EXPECT_EQ(kx_kova_KOVA_DrawStyle[kStyleBgAlpha], 0);  // left alone
}

TEST_F(ControlsTest, VolumeOptionsAreClampedAndTheMusicVolumeSent) {
  const struct {
    int music, effects;  // options before
    int music_after, effects_after;
    float gain;  // music channel
  } cases[] = {
      {12, 11, 10, 10, 0.999f}, {-3, -1, 0, 0, 0}, {5, 7, 5, 7, 0.4995f}, {10, 0, 10, 0, 0.999f}};
  for (const auto& c : cases) {
    SCOPED_TRACE("music " + std::to_string(c.music) + " effects " + std::to_string(c.effects));
    kx_kova_KOVA_Set[kSetMusicVolume] = c.music;
    kx_kova_KOVA_Set[kSetEffectsVolume] = c.effects;
    audio->calls.clear();
    Update();
    EXPECT_EQ(kx_kova_KOVA_Set[kSetMusicVolume], c.music_after);
    EXPECT_EQ(kx_kova_KOVA_Set[kSetEffectsVolume], c.effects_after);
    const auto sent = audio->Of("SetMusicVolume");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FLOAT_EQ(sent[0].value, c.gain);
    // Starting at -1 makes a failed read show up as a mismatch.
    ALfloat gain = -1;
    alGetSourcef(audio->channels[gxtkAudio::kMusicChannel].source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, c.gain);
  }
}

TEST_F(ControlsTest, WithoutAMixerTheStepStillRuns) {
  // With no mixer, the update still clamps the options. The device is put back afterwards so the
  // tests that follow have it.
  kx_audio_device = nullptr;
  kx_kova_KOVA_Set[kSetMusicVolume] = 12;
  Update();
  EXPECT_EQ(kx_kova_KOVA_Set[kSetMusicVolume], 10);
  kx_audio_device = audio;
}

// A fire, back or button-4 key gives 0. Nothing, a direction key, button 5 or a pad button alone
// gives 1. A down pointer gives 2, even together with a key.
TEST_F(ControlsTest, GuessControlMethodFromButtonsAndPointer) {
  const struct {
    const char* name;
    std::vector<int> keys;
    bool pointer;
    std::vector<int> pad_buttons;
    int method;
  } cases[] = {
      {"nothing", {}, false, {}, 1},
      {"fire key", {kKeySpace}, false, {}, 0},
      {"back key", {'X'}, false, {}, 0},
      {"button 4 key", {'V'}, false, {}, 0},
      {"button 5 key", {'B'}, false, {}, 1},
      {"direction key", {kKeyLeft}, false, {}, 1},
      {"pad button only", {}, false, {kPadButton1}, 1},
      {"pointer", {}, true, {}, 2},
      {"pointer and fire", {kKeySpace}, true, {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.joys = {{{0, 0}, {0, 0}, c.pad_buttons}};
    Hold(c.keys);
    input->p_MouseEvent(c.pointer ? kEventMouseDown : kEventMouseUp, 0, 10, 10);
    Update();
    // The result is reset to -1 first, so the guess has to write its own answer.
    kx_kova_KeyPadMouse = -1;
    kx_kova_GuessControlMethod();
    EXPECT_EQ(kx_kova_KeyPadMouse, c.method);
  }
}

// A step with no input, a stick inside its dead zone, or a key that is no control leaves the last
// device unchanged. A pointer together with a key names the pointer.
TEST_F(ControlsTest, TheDeviceLastUsedIsTheLastThatDidSomething) {
  // Each row is one update, after the ones before it: what is held in it, and the device the
  // step then names.
  const struct {
    const char* name;
    std::vector<int> keys;
    FakeJoystick pad;
    bool pointer;
    KovaDevice device;
  } steps[] = {
      {"a pad button", {}, {{0, 0}, {0, 0}, {kPadButton1}}, false, kDeviceJoypad},
      {"nothing: the last stays", {}, {}, false, kDeviceJoypad},
      {"a direction key", {kKeyLeft}, {}, false, kDeviceKeyboard},
      {"the left stick past its dead zone", {}, {{-0.5f, 0}, {0, 0}, {}}, false, kDeviceJoypad},
      {"the pointer down", {}, {}, true, kDevicePointer},
      {"a stick within its dead zone", {}, {{0.2f, 0.2f}, {0, 0}, {}}, false, kDevicePointer},
      {"a key that is no control", {'Q'}, {}, false, kDevicePointer},
      {"the right stick", {}, {{0, 0}, {0, 0.9f}, {}}, false, kDeviceJoypad},
      {"the pad's cross", {}, {{0, 0}, {0, 0}, {kPadUp}}, false, kDeviceJoypad},
      {"a fire key", {kKeySpace}, {}, false, kDeviceKeyboard},
      {"the pointer and a key at once", {kKeySpace}, {}, true, kDevicePointer},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // An empty pad in the table is an idle pad.
    host.joys = {step.pad};
    Hold(step.keys);
    input->p_MouseEvent(step.pointer ? kEventMouseDown : kEventMouseUp, 0, 10, 10);
    Update();
    EXPECT_EQ(KovaLastDevice(), step.device);
  }
  // A tap within one update counts, and a disabled pad does not.
  Hold({});
  input->p_MouseEvent(kEventMouseUp, 0, 10, 10);
  host.joys = {{{0, 0}, {0, 0}, {kPadButton1}}};
  // Pressing the disabled pad's button leaves the pointer as the last device.
  kx_kova_Joy_Disable[0] = 1;
  Update();
  EXPECT_EQ(KovaLastDevice(), kDevicePointer);
  // The key is released before the update reads it, yet it still names the keyboard.
  input->p_KeyEvent(kEventKeyDown, kKeyEnter);
  input->p_KeyEvent(kEventKeyUp, kKeyEnter);
  Update();
  EXPECT_EQ(KovaLastDevice(), kDeviceKeyboard);
}

TEST_F(ControlsTest, LockKeysLatchesEverythingAndAnUpPointerFreesOnlyItsOwn) {
  // Locking sets every key latch and every pointer latch to 1.
  kx_kova_LockKeys();
  for (int i = 0; i < kLatches; ++i) {
    ASSERT_EQ(kx_kova_kdis[i], 1) << i;
    ASSERT_EQ(kx_kova_mdis[i], 1) << i;
  }
  // With the pointer up, this update frees only pointer latch 0. The other pointer latches stay
  // set, and so does every key latch, even though no key is held.
  Update();
  EXPECT_EQ(kx_kova_mdis[0], 0);
  for (int i = 1; i < kLatches; ++i) EXPECT_EQ(kx_kova_mdis[i], 1) << i;
  for (int i = 0; i < kLatches; ++i) EXPECT_EQ(kx_kova_kdis[i], 1) << i;
}

}  // namespace
