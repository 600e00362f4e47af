// The input device over a host without a window: down flags and hits from key, mouse and touch
// events, the left-button / touch-0 twin, the hit and character queues, joystick buttons as
// key codes, range checks of every query, and the delegate's part in all of it.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "tests/runtime/collector_fixture.h"
#include "tests/support/fake_joystick.h"

namespace {

// A host whose joystick ports hold made-up joysticks.
class JoyHost : public KXGame {
 public:
  using Joy = FakeJoystick;
  // Port p answers with joys[p]; the polling test shows that a port past the end of the vector
  // reports no joystick, which ends that update's poll.
  std::vector<Joy> joys;    // port p has joys[p]
  // Records the port numbers the device asks for, so PollingStopsAtTheFirstPortWithoutAJoystick
  // can check how far each update polls and in what order.
  std::vector<int> polled;  // ports asked for, in order

  bool PollJoystick(int port, Array<float> joyx, Array<float> joyy, Array<float> joyz,
                    Array<bool> buttons) override {
    // Recorded before answering, so the port that reports no joystick is listed too.
    polled.push_back(port);
    return PollFakeJoystick(joys, port, joyx, joyy, joyz, buttons);
  }
};

// The app and input modules are set up in that order, and the device is made and installed so the
// kx_input_ functions read it. StartGame is never called, so these tests feed events straight into
// the device and run its updates by hand.
class InputTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    kx_app_Init();
    kx_input_Init();
    device = gc_new<c_InputDevice>()->m_new();
    kx_input_SetInputDevice(device);
  }

  // The codes that have hits, each as "code" or "code x hits".
  std::string Hits() {
    std::string out;
    for (int code = 0; code < kKeyCodes; ++code) {
      const int hits = device->p_KeyHit(code);
      // Codes are listed in ascending order, each followed by a space. For example, code 65 hit
      // twice and codes 1 and 384 hit once give "1 65x2 384 ", and an empty string means no hits.
      if (hits) out += std::to_string(code) + (hits > 1 ? "x" + std::to_string(hits) : "") + " ";
    }
    return out;
  }
  // Uses the same format as Hits, listing every code whose down flag is set.
  std::string Down() {
    std::string out;
    for (int code = 0; code < kKeyCodes; ++code) {
      if (device->p_KeyDown(code)) out += std::to_string(code) + " ";
    }
    return out;
  }
  // Only the first m_charCount entries of the queue are the typed characters.
  std::vector<int> Chars() {
    return std::vector<int>(device->m_charQueue.begin(),
                            device->m_charQueue.begin() + device->m_charCount);
  }
  // One frame without an app. Begin polls the joysticks through JoyHost, and end clears hits and
  // characters while down flags stay.
  void Update() {
    device->p_BeginUpdate();
    device->p_EndUpdate();
  }

  JoyHost host;
  c_InputDevice* device = nullptr;
};

// Mouse button 0 maps to code 1 and touch 0 to code 384, and one event sets both.
TEST_F(InputTest, ALeftClickIsAlsoTouchZeroAndEachHitsOnce) {
  device->p_MouseEvent(kEventMouseMove, -1, 12, 34);
  device->p_MouseEvent(kEventMouseDown, 0, 100, 50);
  EXPECT_EQ(Down(), "1 384 ");
  EXPECT_EQ(Hits(), "1 384 ");
  EXPECT_TRUE(kx_input_MouseDown(0));
  EXPECT_TRUE(kx_input_TouchDown(0));
  EXPECT_EQ(kx_input_MouseX(), 100);
  EXPECT_EQ(kx_input_MouseY(), 50);
  EXPECT_EQ(kx_input_TouchX(0), 100);
  EXPECT_EQ(kx_input_TouchY(0), 50);

  // The release at (300, 300) leaves the pointer at (100, 50), because only moves and presses set
  // the position.
  device->p_MouseEvent(kEventMouseUp, 0, 300, 300);  // a release does not move the pointer
  EXPECT_EQ(Down(), "");
  EXPECT_EQ(Hits(), "1 384 ");  // hits last until the end of the update
  EXPECT_EQ(kx_input_MouseX(), 100);
  // EndUpdate alone clears the hits, without a BeginUpdate before it.
  device->p_EndUpdate();
  EXPECT_EQ(Hits(), "");
}

TEST_F(InputTest, TouchZeroIsAlsoTheLeftButtonAndOtherTouchesAreNot) {
  device->p_TouchEvent(kEventTouchDown, 0, 5, 6);
  EXPECT_EQ(Down(), "1 384 ");
  EXPECT_EQ(Hits(), "1 384 ");
  EXPECT_EQ(kx_input_MouseX(), 5);
  // Touch f maps to code 384 + f, so touch 3 is code 387.
  device->p_TouchEvent(kEventTouchDown, 3, 70, 80);
  EXPECT_EQ(Down(), "1 384 387 ");
  EXPECT_EQ(kx_input_TouchX(3), 70);
  EXPECT_EQ(kx_input_TouchY(3), 80);
  EXPECT_EQ(kx_input_MouseX(), 5);  // only touch 0 moves the mouse
  device->p_TouchEvent(kEventTouchMove, 0, 9, 10);
  EXPECT_EQ(kx_input_MouseY(), 10);
  // The finger goes up but keeps its last position, (9, 10) from the move.
  device->p_TouchEvent(kEventTouchUp, 0, 0, 0);
  EXPECT_EQ(Down(), "387 ");
  EXPECT_EQ(kx_input_TouchX(0), 9);
  device->p_TouchEvent(kEventTouchUp, 3, 0, 0);
  EXPECT_EQ(Down(), "");
}

// Mouse button b maps to code b + 1, so buttons 1 and 2 are codes 2 and 3.
TEST_F(InputTest, OtherMouseButtonsHaveTheirOwnCodes) {
  device->p_MouseEvent(kEventMouseDown, 1, 1, 1);
  device->p_MouseEvent(kEventMouseDown, 2, 1, 1);
  EXPECT_EQ(Down(), "2 3 ");
  EXPECT_TRUE(kx_input_MouseDown(1));
  EXPECT_TRUE(kx_input_MouseDown(2));
  EXPECT_FALSE(kx_input_MouseDown(0));
}

TEST_F(InputTest, HitsCountEveryPressBetweenTwoUpdatesAndDownIsTheLastEvent) {
  const struct {
    const char* name;
    std::vector<int> events;  // key events for code 65
    int hits;
    bool down;
  } cases[] = {
      {"press", {1}, 1, true},
      {"tap", {1, 2}, 1, false},
      {"two taps", {1, 2, 1, 2}, 2, false},
      {"tap and press", {1, 2, 1}, 2, true},
      {"auto-repeat while held", {1, 1, 1, 1}, 1, true},
      {"release of a key never pressed", {2}, 0, false},
      {"characters are not presses", {3, 3}, 0, false},
  };
  // The case names read event 1 as a press, 2 as a release and 3 as a character. Each case ends by
  // releasing 65 and running an update, so the next case starts with 65 up and unhit. The
  // auto-repeat case shows that a press while already down adds no hit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int e : c.events) device->p_KeyEvent(e, 65);
    EXPECT_EQ(kx_input_KeyHit(65), c.hits);
    EXPECT_EQ(kx_input_KeyDown(65), c.down);
    device->p_KeyEvent(kEventKeyUp, 65);
    Update();
    EXPECT_EQ(kx_input_KeyHit(65), 0);
  }
}

TEST_F(InputTest, TheHitQueueKeepsThirtyThreeHitsAndTheKeysStillGoDown) {
  // Codes 100 to 132 are 33 presses, which fill the hit queue. Code 200 then goes down without a
  // hit.
  for (int code = 100; code < 133; ++code) device->p_KeyEvent(kEventKeyDown, code);
  device->p_KeyEvent(kEventKeyDown, 200);  // the 34th
  EXPECT_EQ(kx_input_KeyHit(132), 1);
  EXPECT_EQ(kx_input_KeyHit(200), 0);
  EXPECT_TRUE(kx_input_KeyDown(200));
  // A second press of a hit key is lost too.
  device->p_KeyEvent(kEventKeyUp, 100);
  // With room in the queue, this press would make 100's count 2. The queue is full, so the count
  // stays 1.
  device->p_KeyEvent(kEventKeyDown, 100);
  EXPECT_EQ(kx_input_KeyHit(100), 1);

  // The update empties the queue, so the next press (201) is counted again.
  Update();
  for (int code = 100; code < 133; ++code) ASSERT_EQ(kx_input_KeyHit(code), 0) << code;
  device->p_KeyEvent(kEventKeyDown, 201);
  EXPECT_EQ(kx_input_KeyHit(201), 1);
}

TEST_F(InputTest, ALeftClickTakesTwoEntriesOfTheHitQueue) {
  // With 32 entries taken, a left click needs two. Code 1 gets the 33rd entry, and 384 finds none
  // but still goes down.
  for (int code = 100; code < 132; ++code) device->p_KeyEvent(kEventKeyDown, code);  // 32
  device->p_MouseEvent(kEventMouseDown, 0, 0, 0);
  EXPECT_EQ(kx_input_KeyHit(1), 1);
  EXPECT_EQ(kx_input_KeyHit(384), 0);
  EXPECT_TRUE(kx_input_KeyDown(384));
}

TEST_F(InputTest, TheCharacterQueueKeepsThirtyTwoUntilTheEndOfTheUpdate) {
  std::vector<int> typed;
  // Of 40 characters only the first 32 fit; the rest are dropped, not kept for the next update.
  for (int i = 0; i < 40; ++i) {
    device->p_KeyEvent(kEventKeyChar, 97 + i);
    if (i < 32) typed.push_back(97 + i);
  }
  device->p_KeyEvent(kEventKeyChar, 65573);  // no room
  EXPECT_EQ(Chars(), typed);
  EXPECT_EQ(Hits(), "");  // characters are not keys
  Update();
  EXPECT_EQ(Chars(), std::vector<int>());
  // A character beyond 16 bits is queued as it is, not split.
  device->p_KeyEvent(kEventKeyChar, 0x1F600);  // passed whole
  EXPECT_EQ(Chars(), std::vector<int>{0x1F600});
}

TEST_F(InputTest, JoystickButtonsBecomeKeyCodesWithOneHitPerPress) {
  // For each joystick the first braces are its x axes, the second its y axes and the third the
  // buttons held. Port 0 holds button 0, giving code 256. Port 1 holds buttons 13 and 31, giving
  // 256 + 32 + 13 = 301 and 256 + 32 + 31 = 319.
  host.joys = {{{0.5f, -0.25f}, {1, 0}, {0}}, {{0, 0}, {0, 0}, {13, 31}}};
  device->p_BeginUpdate();
  // The hits already show after BeginUpdate, before any EndUpdate.
  EXPECT_EQ(Hits(), "256 301 319 ");  // 256 + 32j + b
  EXPECT_EQ(Down(), "256 301 319 ");
  EXPECT_TRUE(kx_input_JoyDown(0, 0));
  EXPECT_TRUE(kx_input_JoyDown(13, 1));
  EXPECT_FLOAT_EQ(kx_input_JoyX(0, 0), 0.5f);
  EXPECT_FLOAT_EQ(kx_input_JoyX(1, 0), -0.25f);
  EXPECT_FLOAT_EQ(kx_input_JoyY(0, 0), 1);
  device->p_EndUpdate();

  // Held for several updates: down throughout, no further hit.
  for (int update = 0; update < 3; ++update) {
    device->p_BeginUpdate();
    EXPECT_EQ(Hits(), "");
    EXPECT_EQ(Down(), "256 301 319 ");
    device->p_EndUpdate();
  }
  // Releasing button 0 on port 0 and button 13 on port 1 leaves only 319 down. Pressing button 0
  // again in the next update makes a fresh hit on 256.
  host.joys[0].held = {};
  host.joys[1].held = {31};
  device->p_BeginUpdate();
  EXPECT_EQ(Down(), "319 ");
  device->p_EndUpdate();
  host.joys[0].held = {0};
  device->p_BeginUpdate();
  EXPECT_EQ(Hits(), "256 ");
}

// With no joysticks only port 0 is asked. With two, ports 0 and 1 answer and the failing port 2
// ends the poll. With four, ports 0 to 3 answer and no fifth port is asked.
TEST_F(InputTest, PollingStopsAtTheFirstPortWithoutAJoystick) {
  host.joys = {};
  Update();
  EXPECT_EQ(host.polled, std::vector<int>{0});
  host.joys.resize(2);
  host.polled.clear();
  Update();
  EXPECT_EQ(host.polled, (std::vector<int>{0, 1, 2}));
  host.joys.resize(4);
  host.polled.clear();
  Update();
  EXPECT_EQ(host.polled, (std::vector<int>{0, 1, 2, 3}));
}

// Button 2 on port 0 is code 258, and button 7 on port 1 is 256 + 32 + 7 = 295.
TEST_F(InputTest, AJoystickUnpluggedWithAButtonHeldReadsAsReleasedAndCentred) {
  const FakeJoystick first{{0.5f, 0}, {-1, 0}, {2}}, second{{0.75f, 0}, {0, 0}, {7}};
  host.joys = {first, second};
  Update();
  ASSERT_EQ(Down(), "258 295 ");
  const struct {
    const char* name;
    std::vector<FakeJoystick> plugged;  // ports 0, 1, ... in order
    std::string down;                   // codes down after the next update
    float port0x, port0y, port1x;
  } cases[] = {
      {"the second unplugged", {first}, "258 ", 0.5f, -1, 0},
      {"both unplugged", {}, "", 0, 0, 0},
      {"plugged in again, nothing held",
       {{{0.5f, 0}, {0, 0}, {}}, {{0.75f, 0}, {0, 0}, {}}},
       "",
       0.5f,
       0,
       0.75f},
  };
  // The cases run in sequence, each starting from the state the previous one left. An unplugged
  // port's buttons read as up and its axes as 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.joys = c.plugged;
    Update();
    EXPECT_EQ(Down(), c.down);
    EXPECT_FLOAT_EQ(kx_input_JoyX(0, 0), c.port0x);
    EXPECT_FLOAT_EQ(kx_input_JoyY(0, 0), c.port0y);
    EXPECT_FLOAT_EQ(kx_input_JoyX(0, 1), c.port1x);
  }
}

TEST_F(InputTest, OutOfRangeQueriesReadAsUpAndZero) {
  // Every slot is down and hit, so a query that strays onto one would show it.
  for (int code = 0; code < kKeyCodes; ++code) {
    device->m_keyDown[code] = true;
    device->m_hitCount[code] = 1;
  }
  // All 32 tracked fingers are moved to (1, 1), so any in-range TouchX reads 1.
  for (int f = 0; f < 32; ++f) device->p_TouchEvent(kEventTouchMove, f, 1, 1);
  host.joys = {{{1, 1}, {1, 1}, {0}}};
  device->p_BeginUpdate();

  // Code 0 has a slot but reads as out of range; the valid codes are 1 to 511.
  for (const int code : {0, -1, 512, 513, 1000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE("code " + std::to_string(code));
    EXPECT_FALSE(kx_input_KeyDown(code));
    EXPECT_EQ(kx_input_KeyHit(code), 0);
  }
  // MouseDown(b) reads code b + 1, so button 511 gives 512 and button -1 gives 0, both out of
  // range. INT_MAX and INT_MIN check that adding the offset does not land back inside the range.
  for (const int button : {-1, 511, 512, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(kx_input_MouseDown(button)) << "button " << button;
  }
  // TouchDown(f) reads code 384 + f, so finger -384 gives 0 and finger 128 gives 512.
  for (const int finger : {-384, 128, 200, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(kx_input_TouchDown(finger)) << "finger " << finger;
  }
  // TouchX and TouchY index fingers 0 to 31 directly, with no code offset.
  for (const int i : {-1, 32, 1000, INT_MIN, INT_MAX}) {
    EXPECT_EQ(kx_input_TouchX(i), 0) << i;
    EXPECT_EQ(kx_input_TouchY(i), 0) << i;
  }
  // JoyDown reads code 256 + 32 * unit + button. So (0, 8) and (256, 0) both give 512, and (-257,
  // 0) gives -1.
  const struct {
    int button, unit;
  } joy_down[] = {{0, 8}, {0, -9}, {-257, 0}, {256, 0}, {INT_MAX, 0}, {0, INT_MAX}, {0, INT_MIN}};
  for (const auto& j : joy_down) {
    EXPECT_FALSE(kx_input_JoyDown(j.button, j.unit)) << j.button << ", " << j.unit;
  }
  // Axis reads accept index 0 or 1 and unit 0 to 3, the four ports polled.
  const struct {
    int index, unit;
  } joy_axis[] = {{2, 0}, {-1, 0}, {0, 4}, {0, -1}, {INT_MAX, INT_MIN}};
  for (const auto& j : joy_axis) {
    EXPECT_EQ(kx_input_JoyX(j.index, j.unit), 0) << j.index << ", " << j.unit;
    EXPECT_EQ(kx_input_JoyY(j.index, j.unit), 0) << j.index << ", " << j.unit;
  }
  // The edges of the ranges still read.
  EXPECT_TRUE(kx_input_KeyDown(1));
  // Codes 1 and 511 are the two ends of the key range, and both still read down.
  EXPECT_TRUE(kx_input_KeyDown(511));
  EXPECT_TRUE(kx_input_MouseDown(510));
  EXPECT_TRUE(kx_input_TouchDown(127));   // code 511
  EXPECT_TRUE(kx_input_TouchDown(-383));  // code 1
  EXPECT_TRUE(kx_input_JoyDown(31, 7));   // code 511
  EXPECT_EQ(kx_input_TouchX(31), 1);
  EXPECT_EQ(kx_input_JoyX(1, 0), 1);
}

// All cases share one device, so each check also proves that no earlier case left any trace.
TEST_F(InputTest, EventsWithCodesOrNumbersOutOfRangeChangeNothing) {
  const struct {
    const char* name;
    void (*send)(c_InputDevice*);
  } cases[] = {
      {"key 0", [](c_InputDevice* d) { d->p_KeyEvent(kEventKeyDown, 0); }},
      {"key 512", [](c_InputDevice* d) { d->p_KeyEvent(kEventKeyDown, 512); }},
      {"key -5", [](c_InputDevice* d) { d->p_KeyEvent(kEventKeyDown, -5); }},
      {"key INT_MAX", [](c_InputDevice* d) { d->p_KeyEvent(kEventKeyDown, INT_MAX); }},
      {"key INT_MIN", [](c_InputDevice* d) { d->p_KeyEvent(kEventKeyUp, INT_MIN); }},
      {"hit 9999", [](c_InputDevice* d) { d->p_PutKeyHit(9999); }},
      {"event 0", [](c_InputDevice* d) { d->p_KeyEvent(0, 65); }},
      {"event 11", [](c_InputDevice* d) { d->p_KeyEvent(11, 65); }},
      {"mouse button 511", [](c_InputDevice* d) { d->p_MouseEvent(kEventMouseDown, 511, 0, 0); }},
      {"mouse button INT_MAX",
       [](c_InputDevice* d) { d->p_MouseEvent(kEventMouseDown, INT_MAX, 0, 0); }},
      {"mouse button -2", [](c_InputDevice* d) { d->p_MouseEvent(kEventMouseDown, -2, 0, 0); }},
      {"mouse with a key event", [](c_InputDevice* d) { d->p_MouseEvent(kEventKeyDown, 0, 0, 0); }},
      // A finger past the 32 tracked would otherwise press the back code 416.
      {"touch 32", [](c_InputDevice* d) { d->p_TouchEvent(kEventTouchDown, 32, 7, 7); }},
      {"touch -1", [](c_InputDevice* d) { d->p_TouchEvent(kEventTouchDown, -1, 7, 7); }},
      {"touch INT_MIN", [](c_InputDevice* d) { d->p_TouchEvent(kEventTouchMove, INT_MIN, 7, 7); }},
      {"touch with a mouse event",
       [](c_InputDevice* d) { d->p_TouchEvent(kEventMouseDown, 0, 7, 7); }},
      {"motion with a touch event",
       [](c_InputDevice* d) { d->p_MotionEvent(kEventTouchDown, 0, 7, 7, 7); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.send(device);
    EXPECT_EQ(Down(), "");
    EXPECT_EQ(Hits(), "");
    // Slot 0 is read raw, because a query may refuse code 0 even when its slot is set.
    EXPECT_FALSE(device->m_keyDown[0]);
    EXPECT_EQ(device->m_hitCount[0], 0);
    EXPECT_EQ(device->m_hitQueueLength, 0);
    EXPECT_EQ(kx_input_MouseX(), 0);
    EXPECT_EQ(kx_input_TouchX(0), 0);
    EXPECT_EQ(device->m_accelX, 0);
  }
}

// Each reading replaces all three axes, with no averaging.
TEST_F(InputTest, TheAccelerometerKeepsItsLastReading) {
  device->p_MotionEvent(kEventAccelerometer, 0, 0.25f, -0.5f, 1);
  device->p_MotionEvent(kEventAccelerometer, 0, 0.5f, -1, 0.75f);
  EXPECT_EQ(device->m_accelX, 0.5f);
  EXPECT_EQ(device->m_accelY, -1);
  EXPECT_EQ(device->m_accelZ, 0.75f);
}

// Init drops the installed device, so the queries read up and zero even though the old device
// still holds 65 down.
TEST_F(InputTest, WithNoDeviceEveryQueryReadsUpAndZero) {
  device->p_KeyEvent(kEventKeyDown, 65);
  device->p_MouseEvent(kEventMouseDown, 0, 3, 4);
  kx_input_Init();
  EXPECT_FALSE(kx_input_KeyDown(65));
  EXPECT_EQ(kx_input_KeyHit(65), 0);
  EXPECT_FALSE(kx_input_MouseDown(0));
  EXPECT_FALSE(kx_input_TouchDown(0));
  EXPECT_FALSE(kx_input_JoyDown(0, 0));
  EXPECT_EQ(kx_input_MouseX(), 0);
  EXPECT_EQ(kx_input_TouchY(0), 0);
  EXPECT_EQ(kx_input_JoyY(0, 0), 0);
}

// [SECTION] The delegate

class SnapshotApp : public c_App {
 public:
  int hits_seen = -1;
  bool down_seen = false;
  // Captures what game code sees during its update, because the delegate clears hits right after.
  int p_OnUpdate() override {
    hits_seen = kx_input_KeyHit(65);
    down_seen = kx_input_JoyDown(2, 0);
    return 0;
  }
};

class DelegateInputTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    kx_graphics_Init();
    kx_app_Init();
    kx_input_Init();
    app = gc_new<SnapshotApp>();
    app->m_new();
  }
  JoyHost host;
  SnapshotApp* app = nullptr;
};

// The device is created only by StartGame. Events then arrive between updates and change it at
// once, except for joysticks.
TEST_F(DelegateInputTest, StartMakesTheDeviceAndUpdatesReadItBetweenPollAndClear) {
  EXPECT_EQ(static_cast<c_InputDevice*>(kx_input_device), nullptr);
  host.StartGame();
  c_InputDevice* device = kx_input_device;
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(static_cast<c_InputDevice*>(kx_app__delegate->m_input), device);

  host.KeyEvent(kEventKeyDown, 65);
  host.KeyEvent(kEventKeyUp, 65);
  host.KeyEvent(kEventKeyDown, 65);
  host.MouseEvent(kEventMouseDown, 1, 20, 30);
  host.TouchEvent(kEventTouchDown, 5, 40, 50);
  host.MotionEvent(kEventAccelerometer, 0, 1, 2, 3);
  host.joys = {{{0, 0}, {0, 0}, {2}}};
  // Two presses with a release between them count as 2 hits.
  EXPECT_EQ(device->p_KeyHit(65), 2);
  EXPECT_TRUE(kx_input_MouseDown(1));
  EXPECT_EQ(kx_input_MouseX(), 20);
  EXPECT_TRUE(kx_input_TouchDown(5));
  EXPECT_EQ(kx_input_TouchY(5), 50);
  EXPECT_EQ(device->m_accelZ, 3);
  EXPECT_FALSE(kx_input_JoyDown(2, 0));  // joysticks are polled by the update

  // The update polls joysticks, runs OnUpdate, which sees 2 hits and button 2 on port 0, and then
  // clears the hits. Code 65 stays down.
  host.UpdateGame();
  EXPECT_EQ(app->hits_seen, 2);
  EXPECT_TRUE(app->down_seen);
  EXPECT_EQ(kx_input_KeyHit(65), 0);  // cleared after the app's update
  EXPECT_TRUE(kx_input_KeyDown(65));
}

TEST_F(DelegateInputTest, TheDeviceAndItsArraysSurviveCollection) {
  host.StartGame();
  c_InputDevice* device = kx_input_device;
  // Pressed before Init drops the global pointer, so the check afterwards shows the state survived
  // along with the object.
  host.KeyEvent(kEventKeyDown, 90);
  // Reachable only through the delegate; its arrays only through the device.
  kx_input_Init();
  // Three full cycles give any unreachable part several chances to be destroyed.
  for (int cycle = 0; cycle < 3; ++cycle) {
    FinishCycle();
    gc_destroy_garbage(INT64_MAX);
  }
  // Entry 3 is the last of the four joystick states, and each state has its own axis and button
  // arrays that must stay live.
  const gc_object* parts[] = {device,
                              device->m_joyStates.rep(),
                              device->m_joyStates[3],
                              device->m_joyStates[3]->m_joyx.rep(),
                              device->m_joyStates[3]->m_joyy.rep(),
                              device->m_joyStates[3]->m_joyz.rep(),
                              device->m_joyStates[3]->m_buttons.rep(),
                              device->m_keyDown.rep(),
                              device->m_hitQueue.rep(),
                              device->m_hitCount.rep(),
                              device->m_charQueue.rep(),
                              device->m_touchX.rep(),
                              device->m_touchY.rep()};
  for (size_t i = 0; i < std::size(parts); ++i) {
    // The test counts "garbage" or "none" from ListOf as a collected part.
    EXPECT_NE(ListOf(parts[i]), "garbage") << "part " << i;
    EXPECT_NE(ListOf(parts[i]), "none") << "part " << i;
  }
  EXPECT_EQ(static_cast<c_InputDevice*>(kx_app__delegate->m_input), device);
  // No update has run since the press, so 90 is still down with its one hit.
  EXPECT_TRUE(device->p_KeyDown(90));
  EXPECT_EQ(device->p_KeyHit(90), 1);
}

}  // namespace
