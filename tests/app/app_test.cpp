// The app layer over a host without a window: the one-app rule, the delegate's work on start
// and on the close and back keys, the window size game code sees, display modes and dates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "app/app.h"
#include "tests/runtime/collector_fixture.h"

namespace {

// A host with a made-up window and monitor.
class FakeHost : public KXGame {
 public:
  int width = 640, height = 480;
  std::vector<std::pair<int, int>> modes;  // as the monitor lists them
  bool has_desktop = true;

  int GetDeviceWidth() override { return width; }
  int GetDeviceHeight() override { return height; }
  void SetDeviceWindow(int w, int h, int) override {
    width = w;
    height = h;
  }
  Array<KXDisplayMode*> GetDisplayModes() override {
    Array<KXDisplayMode*> result(static_cast<int>(modes.size()));
    for (size_t i = 0; i < modes.size(); ++i) {
      result[static_cast<int>(i)] = gc_new<KXDisplayMode>(modes[i].first, modes[i].second);
    }
    return result;
  }
  KXDisplayMode* GetDesktopMode() override {
    return has_desktop ? gc_new<KXDisplayMode>(1920, 1080) : nullptr;
  }
};

// A renderer device that touches no OpenGL: the frames it was asked for and the rectangles
// drawn into it.
class QuietDevice : public gxtkGraphics {
 public:
  int frames_begun = 0, frames_ended = 0, rects = 0;
  int BeginRender() override {
    ReadWindowSize();
    ++frames_begun;
    return 1;
  }
  void EndRender() override { ++frames_ended; }
  int SetBlend(int) override { return 0; }
  int SetScissor(int, int, int, int) override { return 0; }
  int DrawRect(float, float, float, float) override { return ++rects; }
};

class CountingApp : public c_App {
 public:
  int creates = 0, updates = 0, renders = 0, resumes = 0;
  int width_at_create = 0;
  int p_OnCreate() override {
    ++creates;
    width_at_create = kx_app_DeviceWidth();
    return 0;
  }
  int p_OnUpdate() override { return ++updates; }
  // Draws one rectangle; it reaches the device only while a frame is being rendered.
  int p_OnRender() override {
    kx_graphics_DrawRect(0, 0, 10, 10);
    return ++renders;
  }
  int p_OnResume() override { return ++resumes; }
};

class AppTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    kx_graphics_Init();
    kx_graphics_deviceMaker = [] { return static_cast<gxtkGraphics*>(gc_new<QuietDevice>()); };
    kx_app_Init();  // after the host exists: the module finds it through KXGame::_game
    app = gc_new<CountingApp>();
    app->m_new();
  }
  void TearDown() override {
    kx_graphics_deviceMaker = nullptr;
    CollectorTest::TearDown();
  }

  FakeHost host;
  CountingApp* app = nullptr;
};

TEST_F(AppTest, CreatingTheAppInstallsTheDelegateAndStartRunsOnCreate) {
  ASSERT_EQ(static_cast<c_App*>(kx_app__app), app);
  ASSERT_NE(static_cast<c_GameDelegate*>(kx_app__delegate), nullptr);
  EXPECT_EQ(host.Delegate(), static_cast<c_GameDelegate*>(kx_app__delegate));

  host.StartGame();
  EXPECT_EQ(app->creates, 1);
  EXPECT_EQ(app->width_at_create, 640);  // the size is known before OnCreate
  auto* device = static_cast<QuietDevice*>(
      static_cast<gxtkGraphics*>(static_cast<c_GameDelegate*>(kx_app__delegate)->m_graphics));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(static_cast<gxtkGraphics*>(kx_graphics_device), device);
  EXPECT_EQ(device->Width(), 640);
  EXPECT_EQ(kx_graphics_context->m_firstChar, 32);  // the default font was asked for
  host.UpdateGame();
  host.RenderGame();
  host.SuspendGame();
  host.UpdateGame();  // suspended: no update
  host.RenderGame();  // renders go on
  host.ResumeGame();
  EXPECT_EQ(app->updates, 1);
  EXPECT_EQ(app->renders, 2);
  EXPECT_EQ(app->resumes, 1);
  // Each render is one device frame, and game drawing inside it reaches the device.
  EXPECT_EQ(device->frames_begun, 2);
  EXPECT_EQ(device->frames_ended, 2);
  EXPECT_EQ(device->rects, 2);
  EXPECT_EQ(static_cast<gxtkGraphics*>(kx_graphics_renderDevice), nullptr);  // outside a frame
  kx_graphics_DrawRect(0, 0, 1, 1);
  EXPECT_EQ(device->rects, 2);
}

TEST_F(AppTest, ASecondAppIsARuntimeError) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        gc_new<CountingApp>()->m_new();
      },
      ::testing::ExitedWithCode(255), "^Tandem Runtime Error : App has already been created\n");
}

TEST_F(AppTest, CloseAndBackKeysEndTheProgramWithStatusZero) {
  host.StartGame();
  host.KeyEvent(kEventKeyUp, KEY_CLOSE);  // only the key-down ends it
  host.KeyEvent(kEventKeyDown, 65);
  EXPECT_EXIT(host.KeyEvent(kEventKeyDown, KEY_CLOSE), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(host.KeyEvent(kEventKeyDown, KEY_BACK), ::testing::ExitedWithCode(0), "");
}

TEST_F(AppTest, GameCodeSeesANewWindowSizeOnlyAtItsNextUpdateOrRender) {
  host.StartGame();
  host.width = 800;  // the window was resized
  EXPECT_EQ(kx_app_DeviceWidth(), 640);
  host.UpdateGame();
  EXPECT_EQ(kx_app_DeviceWidth(), 800);
  host.height = 700;
  host.RenderGame();
  EXPECT_EQ(kx_app_DeviceHeight(), 700);
  kx_app_SetDeviceWindow(1024, 768, 1);
  EXPECT_EQ(kx_app_DeviceWidth(), 1024);
  EXPECT_EQ(kx_app_DeviceHeight(), 768);
}

TEST_F(AppTest, DisplayModesKeepTheFirstOfEachSizeInOrder) {
  host.modes = {{1024, 768}, {800, 600}, {1024, 768}, {640, 480}, {800, 600}, {1920, 1080}};
  kx_app_EnumDisplayModes();
  const Array<c_DisplayMode*> modes = kx_app__displayModes;
  const std::vector<std::pair<int, int>> expected = {
      {1024, 768}, {800, 600}, {640, 480}, {1920, 1080}};
  ASSERT_EQ(modes.Length(), static_cast<int>(expected.size()));
  for (int i = 0; i < modes.Length(); ++i) {
    EXPECT_EQ(modes[i]->p_Width(), expected[i].first) << i;
    EXPECT_EQ(modes[i]->p_Height(), expected[i].second) << i;
  }
  EXPECT_EQ(kx_app_DesktopMode()->p_Width(), 1920);
}

TEST_F(AppTest, NoModesAndNoDesktopFallBackToTheWindowSize) {
  host.has_desktop = false;
  host.StartGame();
  EXPECT_EQ(kx_app__displayModes.Length(), 0);
  EXPECT_EQ(kx_app_DesktopMode()->p_Width(), 640);
  EXPECT_EQ(kx_app_DesktopMode()->p_Height(), 480);
}

TEST_F(AppTest, GetDate2HasSevenEntriesEndingInZero) {
  const Array<int> date = kx_app_GetDate2();
  ASSERT_EQ(date.Length(), 7);
  EXPECT_GE(date[0], 2000);
  EXPECT_EQ(date[6], 0);
}

TEST_F(AppTest, SetUpdateRateReachesTheHost) {
  kx_app_SetUpdateRate(60);
  EXPECT_EQ(host.UpdateRate(), 60);
  EXPECT_EQ(kx_app__updateRate, 60);
}

}  // namespace
