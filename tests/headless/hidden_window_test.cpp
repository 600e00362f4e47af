// The headless host with the real renderer on a hidden window of the test display: the app's
// drawing reaches the window's pixels, and reading them back gives the drawn colour.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "host/glfw_game.h"
#include "tests/headless/probe_app.h"
#include "tests/support/display.h"
#include "tests/support/headless_fixture.h"

namespace {

class HiddenWindowTest : public HeadlessTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseTestDisplay()) << "no test display";
    glfwSetErrorCallback(onGlfwError);
    HeadlessTest::SetUp();
    kx_graphics_deviceMaker = nullptr;  // the OpenGL device
  }
  void TearDown() override {
    HeadlessTest::TearDown();  // the window goes with the host
    glfwTerminate();
  }

  // The window pixel at (x, y) as 0xAARRGGBB, read through the device.
  uint32_t Pixel(int x, int y) {
    Array<int> pixel(1);
    static_cast<gxtkGraphics*>(kx_graphics_device)->ReadPixels(pixel, x, y, 1, 1, 0, 1);
    return static_cast<uint32_t>(pixel[0]);
  }
};

TEST_F(HiddenWindowTest, TheRealRendererDrawsIntoTheHiddenWindow) {
  const int seq = glfwGraphicsSeq;
  ASSERT_TRUE(game->OpenHiddenWindow());
  EXPECT_EQ(glfwGraphicsSeq, seq + 1);
  EXPECT_EQ(glfwGetCurrentContext(), game->HiddenWindow());
  EXPECT_FALSE(glfwGetWindowAttrib(game->HiddenWindow(), GLFW_VISIBLE));

  ProbeApp* app = MakeApp<ProbeApp>();
  app->alpha = 1;
  game->Start();
  EXPECT_EQ(Recorder(), nullptr);  // not the recording device
  game->Step();
  game->Step();

  const float* rect = ProbeApp::kRect;
  const uint32_t drawn = 0xFF000000u | static_cast<uint32_t>(ProbeApp::kColor[0]) << 16 |
                         static_cast<uint32_t>(ProbeApp::kColor[1]) << 8 |
                         static_cast<uint32_t>(ProbeApp::kColor[2]);
  const struct {
    const char* name;
    int x, y;
    bool inside;
  } cases[] = {
      {"top-left corner", static_cast<int>(rect[0]), static_cast<int>(rect[1]), true},
      {"bottom-right corner", static_cast<int>(rect[0] + rect[2]) - 1,
       static_cast<int>(rect[1] + rect[3]) - 1, true},
      {"left of it", static_cast<int>(rect[0]) - 1, static_cast<int>(rect[1]), false},
      {"below it", static_cast<int>(rect[0]), static_cast<int>(rect[1] + rect[3]), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Pixel(c.x, c.y) == drawn, c.inside) << std::hex << Pixel(c.x, c.y);
  }
}

}  // namespace
