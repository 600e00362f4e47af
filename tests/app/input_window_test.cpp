// Input end to end on the test X server: keys and mouse clicks injected into the real window
// travel through GLFW, the host's translation and the delegate into the input device, and an
// app sees them in its updates.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "host/glfw_game.h"
#include "tests/support/glfw_host_fixture.h"
#include "tests/support/process.h"
#include "tests/support/x11_window.h"

namespace {

// What one update saw of the input device.
struct Snapshot {
  std::vector<int> hits;   // codes hit, each as often as its hit count
  std::vector<int> down;   // codes down
  std::vector<int> chars;  // the character queue
  // Pointer position as the input functions report it, together with the position of touch 0, so
  // that a test can check the pointer drives both.
  float mouseX, mouseY, touchX, touchY;
};

// Records one Snapshot for each update the host runs, so a test can look afterwards at what every
// update saw. Tests clear `updates` to start a fresh record.
class RecordingApp : public c_App {
 public:
  std::vector<Snapshot> updates;
  int p_OnUpdate() override {
    Snapshot s;
    // Scans every code below kKeyCodes. A code hit twice in one update is pushed twice, so
    // comparing vectors checks hit counts as well as codes.
    for (int code = 0; code < kKeyCodes; ++code) {
      for (int i = 0; i < kx_input_KeyHit(code); ++i) s.hits.push_back(code);
      if (kx_input_KeyDown(code)) s.down.push_back(code);
    }
    const c_InputDevice* device = kx_input_device;
    // Copies only the first m_charCount entries of the queue, the count the device holds for this
    // update.
    s.chars.assign(device->m_charQueue.begin(), device->m_charQueue.begin() + device->m_charCount);
    s.mouseX = kx_input_MouseX();
    s.mouseY = kx_input_MouseY();
    s.touchX = kx_input_TouchX(0);
    s.touchY = kx_input_TouchY(0);
    updates.push_back(s);
    return 0;
  }
};

class InputWindowTest : public GlfwHostTest {
 protected:
  void SetUp() override {
    GlfwHostTest::SetUp();
    if (HasFatalFailure()) return;
    // The graphics, app and input modules are initialised before the app object is made and before
    // StartGame, whose updates run into that app.
    kx_graphics_Init();
    kx_app_Init();
    kx_input_Init();
    app = gc_new<RecordingApp>();
    app->m_new();
    host->SetDeviceWindow(320, 240, kWindowDecorated);
    host->StartGame();
    // Waits up to 10 seconds for the X window with this title. Its X id is what the mousemove
    // commands target.
    window = WaitForWindow("Slingward", 10).id;
    ASSERT_NE(window, 0u);
    GLFWwindow* glfw_window = glfwGetCurrentContext();
    // Keys sent by xdotool without --window go to the focused window, so setup waits until GLFW
    // reports focus before any test injects input.
    ASSERT_TRUE(RunUntil([&] { return glfwGetWindowAttrib(glfw_window, GLFW_FOCUSED) != 0; }));
    // Start from a known pointer position inside the window (moving twice, since the pointer
    // may already stand where an earlier test left it, and then no motion is reported).
    Xdotool({"mousemove", "--window", std::to_string(window), "3", "3"});
    Xdotool({"mousemove", "--window", std::to_string(window), "1", "1"});
    // Waits for an update that reports the pointer at (1, 1). The clear then drops setup's
    // snapshots, so each test starts with an empty record.
    ASSERT_TRUE(RunUntil([&] { return Last().mouseX == 1 && Last().mouseY == 1; }));
    app->updates.clear();
  }
  // Runs xdotool with a 10-second limit, and fails on a nonzero status, naming the subcommand and
  // xdotool's error output. Being an ASSERT inside a helper, a failure returns only from this
  // function, not from the calling test.
  static void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    const ProcessResult result = RunProcess(args, "", 10);
    ASSERT_EQ(result.status, 0) << args[1] << ": " << result.err;
  }

  // Runs passes of the host's loop (one update each) until `done` holds after one, for about
  // three seconds at most.
  template <class Done>
  bool RunUntil(Done done) {
    // 1000 passes with a 3 ms sleep after each give the roughly three seconds. `done` is asked
    // only once an update exists, so it may safely call Last().
    for (int pass = 0; pass < 1000; ++pass) {
      host->RunDueUpdates();
      if (!app->updates.empty() && done()) return true;
      usleep(3000);
    }
    return false;
  }
  // Requires at least one recorded update.
  const Snapshot& Last() { return app->updates.back(); }
  bool LastHasDown(int code) {
    const std::vector<int>& down = Last().down;
    return std::find(down.begin(), down.end(), code) != down.end();
  }
  // Everything the updates since the last clear saw hit and typed.
  std::vector<int> AllHits() {
    std::vector<int> all;
    for (const Snapshot& s : app->updates) all.insert(all.end(), s.hits.begin(), s.hits.end());
    // Sorted, so the order in which updates saw the hits does not affect a comparison.
    std::sort(all.begin(), all.end());
    return all;
  }
  std::vector<int> AllChars() {
    std::vector<int> all;
    // Unlike hits, characters keep their order across updates.
    for (const Snapshot& s : app->updates) all.insert(all.end(), s.chars.begin(), s.chars.end());
    return all;
  }

  RecordingApp* app = nullptr;
  // X id of the game window, passed to xdotool as a decimal string.
  unsigned long window = 0;
};

TEST_F(InputWindowTest, KeysArriveWithTheirCodesAndCharacters) {
  const struct {
    const char* key;  // X key name
    int code;
    std::vector<int> chars;  // typed while it goes down
  } cases[] = {
      {"a", 65, {97}},         {"5", 53, {53}},       {"space", 32, {32}},
      {"comma", 188, {44}},    {"Left", 37, {65573}}, {"Page_Down", 34, {65570}},
      {"Insert", 45, {65581}}, {"Delete", 46, {127}}, {"BackSpace", 8, {8}},
      {"Return", 13, {13}},    {"Tab", 9, {9}},       {"Escape", 27, {27}},
      {"F1", 112, {}},         {"F12", 123, {}},      {"Shift_L", 16, {}},
      {"Control_R", 17, {}},   {"KP_Add", 107, {43}}, {"KP_Divide", 111, {47}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Cleared before each press, so the hit and character totals cover only this key.
    app->updates.clear();
    Xdotool({"keydown", c.key});
    // Stops at the first update that sees the code down. AllHits over everything recorded since
    // the clear must still show exactly one hit, however many updates ran.
    ASSERT_TRUE(RunUntil([&] { return LastHasDown(c.code); }));
    EXPECT_EQ(Last().down, std::vector<int>{c.code});
    EXPECT_EQ(AllHits(), std::vector<int>{c.code});
    EXPECT_EQ(AllChars(), c.chars);

    app->updates.clear();
    Xdotool({"keyup", c.key});
    ASSERT_TRUE(RunUntil([&] { return !LastHasDown(c.code); }));
    EXPECT_EQ(Last().down, std::vector<int>());
    EXPECT_EQ(AllHits(), std::vector<int>());
    EXPECT_EQ(AllChars(), std::vector<int>());
  }
}

// `key` presses and releases at once, so both may land between two updates. The hit must still be
// counted once, and the wait ends only when a hit was seen and b is up again.
TEST_F(InputWindowTest, AQuickTapBetweenTwoUpdatesIsStillOneHit) {
  Xdotool({"key", "b"});
  ASSERT_TRUE(RunUntil([&] { return !AllHits().empty() && !LastHasDown(66); }));
  EXPECT_EQ(AllHits(), std::vector<int>{66});
  EXPECT_EQ(AllChars(), std::vector<int>{98});
}

TEST_F(InputWindowTest, KeysWithoutACodeMakeNoEventAtAll) {
  // None of these keys may give a hit or a character. Caps_Lock is pressed twice so the lock ends
  // off. The z sent afterwards marks the end: once its hit has arrived and it is up, any event
  // from the earlier keys would already be in the record.
  Xdotool({"key", "Alt_L", "Super_L", "Caps_Lock", "Caps_Lock", "Pause", "KP_Enter"});
  Xdotool({"key", "z"});
  ASSERT_TRUE(RunUntil([&] { return !AllHits().empty() && !LastHasDown(90); }));
  EXPECT_EQ(AllHits(), std::vector<int>{90});
  EXPECT_EQ(AllChars(), std::vector<int>{122});
}

// Moving the pointer sets both the mouse position and touch 0, and makes no hit.
TEST_F(InputWindowTest, ThePointerMovesMouseAndTouchZero) {
  Xdotool({"mousemove", "--window", std::to_string(window), "100", "50"});
  ASSERT_TRUE(RunUntil([&] { return Last().mouseX == 100 && Last().mouseY == 50; }));
  EXPECT_EQ(Last().touchX, 100);
  EXPECT_EQ(Last().touchY, 50);
  EXPECT_EQ(AllHits(), std::vector<int>());
}

TEST_F(InputWindowTest, MouseButtonsArriveAsTheirCodesAndTheLeftOneAsTouchZero) {
  const struct {
    const char* button;  // X button
    std::vector<int> codes;
  } cases[] = {{"1", {1, 384}}, {"3", {2}}, {"2", {3}}};
  int x = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("X button ") + c.button);
    app->updates.clear();
    // Each press happens at a new x (60, 80, 100), so the checked mouse position must come from
    // this press's own move.
    x += 20;
    // Move and press in one xdotool call, so the press happens at the new position.
    Xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), "70", "mousedown",
             c.button});
    ASSERT_TRUE(RunUntil([&] { return LastHasDown(c.codes[0]); }));
    EXPECT_EQ(Last().down, c.codes);
    EXPECT_EQ(AllHits(), c.codes);
    EXPECT_EQ(Last().mouseX, x);
    EXPECT_EQ(Last().mouseY, 70);

    app->updates.clear();
    Xdotool({"mouseup", c.button});
    ASSERT_TRUE(RunUntil([&] { return Last().down.empty(); }));
    EXPECT_EQ(AllHits(), std::vector<int>());
  }
}

TEST_F(InputWindowTest, AClickIsOneHitAndButtonsBeyondTheThirdAreIgnored) {
  // X buttons 4 to 7 are the wheel; 8 and 9 are the fourth and fifth buttons.
  Xdotool({"click", "8"});
  Xdotool({"click", "9"});
  Xdotool({"click", "1"});
  ASSERT_TRUE(RunUntil([&] { return !AllHits().empty() && Last().down.empty(); }));
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(AllHits(), (std::vector<int>{1, 384}));
}

// Calls the host's GLFW callbacks directly, with one update per case, to reach inputs a real X
// server does not readily produce. The cases build on each other: the right button pressed in one
// case is still down through the next, and is released only in the last.
TEST_F(InputWindowTest, CallbacksAsGlfwCallsThem) {
  GLFWwindow* w = glfwGetCurrentContext();
  const struct {
    const char* name;
    void (*deliver)(GLFWwindow*);
    std::vector<int> hits, down, chars;
  } cases[] = {
      {"held Backspace repeats its character, not its hit",
       [](GLFWwindow* w) {
         // One press then three repeats: one hit and one code down, but four characters, one for
         // the press and one for each repeat.
         KXGlfwGame::OnKey(w, GLFW_KEY_BACKSPACE, 0, GLFW_PRESS, 0);
         for (int i = 0; i < 3; ++i) KXGlfwGame::OnKey(w, GLFW_KEY_BACKSPACE, 0, GLFW_REPEAT, 0);
       },
       {8},
       {8},
       {8, 8, 8, 8}},
      {"release",
       [](GLFWwindow* w) { KXGlfwGame::OnKey(w, GLFW_KEY_BACKSPACE, 0, GLFW_RELEASE, 0); },
       {},
       {},
       {}},
      {"a key without a code",
       [](GLFWwindow* w) { KXGlfwGame::OnKey(w, GLFW_KEY_LEFT_ALT, 0, GLFW_PRESS, 0); },
       {},
       {},
       {}},
      {"an unknown key",
       [](GLFWwindow* w) { KXGlfwGame::OnKey(w, GLFW_KEY_UNKNOWN, 0, GLFW_PRESS, 0); },
       {},
       {},
       {}},
      {"an action that is not press, repeat or release",
       [](GLFWwindow* w) { KXGlfwGame::OnKey(w, GLFW_KEY_A, 0, 7, 0); },
       {},
       {},
       {}},
      {"a character beyond 16 bits is passed whole",
       [](GLFWwindow* w) { KXGlfwGame::OnChar(w, 0x1F600); },
       {},
       {},
       {0x1F600}},
      {"the fourth mouse button",
       [](GLFWwindow* w) { KXGlfwGame::OnMouseButton(w, GLFW_MOUSE_BUTTON_4, GLFW_PRESS, 0); },
       {},
       {},
       {}},
      {"the right mouse button",
       [](GLFWwindow* w) { KXGlfwGame::OnMouseButton(w, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0); },
       {2},
       {2},
       {}},
      {"a mouse action that is not press or release",
       [](GLFWwindow* w) { KXGlfwGame::OnMouseButton(w, GLFW_MOUSE_BUTTON_RIGHT, 7, 0); },
       {},
       {2},
       {}},
      {"its release",
       [](GLFWwindow* w) {
         KXGlfwGame::OnMouseButton(w, GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
       },
       {},
       {},
       {}},
  };
  // Each case's update sees what its deliver call did on top of the state earlier cases left. A
  // single UpdateGame must record exactly one update.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app->updates.clear();
    c.deliver(w);
    host->UpdateGame();
    ASSERT_EQ(app->updates.size(), 1u);
    EXPECT_EQ(Last().hits, c.hits);
    EXPECT_EQ(Last().down, c.down);
    EXPECT_EQ(Last().chars, c.chars);
  }
  // A fractional cursor position passes through unrounded. 12.5 and 99.25 are exact in float, so
  // EXPECT_EQ may compare them.
  KXGlfwGame::OnCursorPos(w, 12.5, 99.25);
  host->UpdateGame();
  EXPECT_EQ(Last().mouseX, 12.5f);
  EXPECT_EQ(Last().touchY, 99.25f);
}

}  // namespace
