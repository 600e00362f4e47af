// The GLFW host on a real X server: windows made from flags, the desktop and its modes, held
// keys released across a window change, the close button, a window without icon files, and
// the joystick ports.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/glfw_game.h"
#include "tests/support/glfw_host_fixture.h"
#include "tests/support/process.h"
#include "tests/support/x11_window.h"

namespace {

class RecordingDelegate : public KXGameDelegate {
 public:
  std::vector<std::pair<int, int>> keys;     // (event, code)
  std::vector<std::pair<int, int>> buttons;  // (event, button) of presses and releases
  void KeyEvent(int event, int data) override { keys.emplace_back(event, data); }
  void MouseEvent(int event, int data, float, float) override {
    if (event != kEventMouseMove) buttons.emplace_back(event, data);
  }
};

class WindowTest : public GlfwHostTest {
 protected:
  void SetUp() override {
    GlfwHostTest::SetUp();
    if (HasFatalFailure()) return;
    delegate = gc_new<RecordingDelegate>();
    host->SetDelegate(delegate);
  }

  GLFWwindow* Window() { return glfwGetCurrentContext(); }
  // Polls events until `done` holds or about two seconds have passed.
  template <class Done>
  bool PollUntil(Done done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      glfwPollEvents();
      glfwWaitEventsTimeout(0.005);
    }
    return done();
  }

  RecordingDelegate* delegate = nullptr;
};

TEST_F(WindowTest, WindowedRequestIsCentredOnTheDesktopAndSized) {
  const struct {
    int width, height;
  } cases[] = {{640, 480}, {320, 200}, {2000, 1200}};  // the last is larger than the desktop
  const int seq = glfwGraphicsSeq;
  KXDisplayMode* desktop = host->GetDesktopMode();
  ASSERT_EQ(desktop->width, 1280);
  ASSERT_EQ(desktop->height, 1024);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    host->SetDeviceWindow(c.width, c.height, kWindowResizable | kWindowDecorated);
    EXPECT_EQ(host->GetDeviceWidth(), c.width);
    EXPECT_EQ(host->GetDeviceHeight(), c.height);
    int x = 0, y = 0;
    glfwGetWindowPos(Window(), &x, &y);
    EXPECT_EQ(x, (1280 - c.width) / 2);
    EXPECT_EQ(y, (1024 - c.height) / 2);
    EXPECT_TRUE(glfwGetWindowAttrib(Window(), GLFW_VISIBLE));
    EXPECT_TRUE(glfwGetWindowAttrib(Window(), GLFW_RESIZABLE));
  }
  EXPECT_EQ(glfwGraphicsSeq, seq + 3);  // one new context per window
}

TEST_F(WindowTest, FlagsChooseTheWindowsKind) {
  host->SetDeviceWindow(300, 200, 0);
  EXPECT_FALSE(glfwGetWindowAttrib(Window(), GLFW_RESIZABLE));
  EXPECT_FALSE(glfwGetWindowAttrib(Window(), GLFW_DECORATED));
  host->SetDeviceWindow(300, 200, kWindowFloating | kWindowDecorated);
  EXPECT_TRUE(glfwGetWindowAttrib(Window(), GLFW_FLOATING));
  EXPECT_TRUE(glfwGetWindowAttrib(Window(), GLFW_DECORATED));
  // Full screen on the second monitor falls back to the only one there is.
  host->SetDeviceWindow(640, 480, kWindowFullscreen | kWindowSecondMonitor);
  EXPECT_EQ(glfwGetWindowMonitor(Window()), glfwGetPrimaryMonitor());
  EXPECT_EQ(host->GetDeviceWidth(), 640);
  host->SetDeviceWindow(640, 480, kWindowResizable | kWindowDecorated);
  EXPECT_EQ(glfwGetWindowMonitor(Window()), nullptr);
}

TEST_F(WindowTest, DisplayModesOfTheTestScreen) {
  // The virtual screen offers one mode, its own size, with refresh rate 0.
  const Array<KXDisplayMode*> modes = host->GetDisplayModes();
  ASSERT_EQ(modes.Length(), 1);
  EXPECT_EQ(modes[0]->width, 1280);
  EXPECT_EQ(modes[0]->height, 1024);
}

TEST_F(WindowTest, CloseButtonDeliversCloseKeyDownAndUpAndKeepsTheWindow) {
  host->SetDeviceWindow(320, 240, kWindowDecorated);
  host->StartGame();
  GLFWwindow* window = Window();
  KXGlfwGame::OnWindowClose(window);
  EXPECT_FALSE(glfwWindowShouldClose(window));
  EXPECT_EQ(delegate->keys, (std::vector<std::pair<int, int>>{{1, 432}, {2, 432}}));
}

TEST_F(WindowTest, KeysHeldInTheOldWindowAreReleasedBeforeItCloses) {
  host->SetDeviceWindow(320, 240, kWindowDecorated);
  host->StartGame();
  GLFWwindow* first = Window();
  ASSERT_TRUE(PollUntil([&] { return glfwGetWindowAttrib(first, GLFW_FOCUSED) != 0; }));
  ASSERT_EQ(RunProcess({"/usr/bin/xdotool", "keydown", "Right"}, "").status, 0);
  ASSERT_TRUE(PollUntil([&] { return !delegate->keys.empty(); }));
  EXPECT_EQ(delegate->keys.front(), std::make_pair(1, 39));  // then its character

  delegate->keys.clear();
  host->SetDeviceWindow(320, 240, kWindowDecorated);
  EXPECT_EQ(delegate->keys, (std::vector<std::pair<int, int>>{{2, 39}}));
  RunProcess({"/usr/bin/xdotool", "keyup", "Right"}, "");
}

TEST_F(WindowTest, AMouseButtonHeldInTheOldWindowIsReleasedBeforeItCloses) {
  host->SetDeviceWindow(320, 240, kWindowDecorated);
  host->StartGame();
  // The window is centred on the 1280 x 1024 screen: its middle is the screen's.
  ASSERT_EQ(RunProcess({"/usr/bin/xdotool", "mousemove", "640", "512"}, "").status, 0);
  ASSERT_EQ(RunProcess({"/usr/bin/xdotool", "mousedown", "1"}, "").status, 0);
  ASSERT_TRUE(PollUntil([&] { return !delegate->buttons.empty(); }));
  EXPECT_EQ(delegate->buttons.front(), std::make_pair(int{kEventMouseDown}, 0));

  delegate->buttons.clear();
  host->SetDeviceWindow(320, 240, kWindowDecorated);
  EXPECT_EQ(delegate->buttons, (std::vector<std::pair<int, int>>{{kEventMouseUp, 0}}));
  RunProcess({"/usr/bin/xdotool", "mouseup", "1"}, "");
}

TEST_F(WindowTest, AWindowOfNoSizeKeepsTheCurrentSize) {
  // What full screen asks for when no monitor reports a desktop size (the test screen has a
  // monitor, so windowed requests stand in).
  host->SetDeviceWindow(0, 0, kWindowDecorated);  // before any window: the first one's size
  EXPECT_EQ(host->GetDeviceWidth(), kFallbackWindowWidth);
  EXPECT_EQ(host->GetDeviceHeight(), kFallbackWindowHeight);
  host->SetDeviceWindow(320, 240, kWindowDecorated);
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{800, 0}, std::pair{-1, 600}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    host->SetDeviceWindow(width, height, kWindowDecorated);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(host->GetDeviceWidth(), 320);
    EXPECT_EQ(host->GetDeviceHeight(), 240);
  }
}

TEST_F(WindowTest, WithoutIconFilesTheWindowHasNoIconAndNothingIsSaid) {
  // The test program has no data folder beside it, so no icon file is found.
  ASSERT_FALSE(
      std::filesystem::exists(host->PathToFilePath(String("tandem://data/icon")).ToUtf8()));
  testing::internal::CaptureStderr();
  host->SetDeviceWindow(320, 240, kWindowDecorated);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(Window(), nullptr);
  glfwPollEvents();
  const X11WindowInfo window = WaitForWindow("Slingward", 10);
  ASSERT_NE(window.id, 0u);
  EXPECT_TRUE(WindowCardinals(window.id, "_NET_WM_ICON").empty());
}

TEST_F(WindowTest, SizeCallbackUpdatesTheDeviceSize) {
  host->SetDeviceWindow(320, 240, kWindowResizable | kWindowDecorated);
  glfwSetWindowSize(Window(), 400, 300);
  ASSERT_TRUE(PollUntil([&] { return host->GetDeviceWidth() == 400; }));
  EXPECT_EQ(host->GetDeviceHeight(), 300);
}

TEST_F(WindowTest, JoystickPortsPastTheConnectedOnesPollNothing) {
  // Whatever is plugged in (nothing on the test machine): ports past the count give no state
  // and leave the caller's arrays alone.
  const int count = host->CountJoysticks(true);
  ASSERT_GE(count, 0);
  ASSERT_LE(count, 4);
  EXPECT_EQ(host->CountJoysticks(false), count);
  Array<float> joyx{5, 5}, joyy{5, 5}, joyz{5, 5};
  Array<bool> buttons(32);
  for (const int port : {count, 4, -1}) {
    EXPECT_FALSE(host->PollJoystick(port, joyx, joyy, joyz, buttons)) << port;
  }
  EXPECT_EQ(joyx[0], 5);
  for (int port = 0; port < count; ++port) {
    EXPECT_TRUE(host->PollJoystick(port, joyx, joyy, joyz, buttons)) << port;
  }
}

}  // namespace
