// slingward-sim with the real renderer on a hidden window of the test display: a screenshot
// holds the frame the game drew, the right way up, at the window's size.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/game.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/display.h"

namespace {

class SimWindowTest : public SimRunTest {};

TEST_F(SimWindowTest, AScreenshotHoldsTheRenderedFrame) {
  const std::string display = TestDisplay();
  ASSERT_NE(display, "") << "no test display";
  const std::string shot = Path("shot.png");
  constexpr int kWidth = 320, kHeight = 240;
  // Update 59 is the loading screen's last frame: every tile of the emblem has landed.
  const ProcessResult r =
      Run({"--updates", "60", "--render", "gl", "--size", "320x240", "--screenshot", "59:" + shot},
          {"DISPLAY=" + display});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  int width = 0, height = 0, channels = 0;
  const std::unique_ptr<unsigned char, void (*)(void*)> pixels(
      KXDecodeImageFile(std::fopen(shot.c_str(), "rb"), &width, &height, &channels), std::free);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(channels, 3);  // RGB
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  auto is_background = [&](int x, int y) {
    // The loading screen's background colour, drawn over the whole window.
    const unsigned char* p = pixels.get() + 3 * (size_t(y) * width + x);
    return p[0] == 180 && p[1] == 160 && p[2] == 120;
  };
  auto row_is_background = [&](int y) {
    for (int x = 0; x < width; ++x) {
      if (!is_background(x, y)) return false;
    }
    return true;
  };
  // The emblem fills the middle; above it the background shows further down than below it,
  // where the caption sits low in the frame: a frame read upside down fails that.
  EXPECT_FALSE(is_background(width / 2, height / 2));
  int top = 0, bottom = height - 1;
  while (top < height && row_is_background(top)) ++top;
  while (bottom > top && row_is_background(bottom)) --bottom;
  EXPECT_GT(top, 0);
  EXPECT_GT(top, height - 1 - bottom);
}

}  // namespace
