// Rendering the draw list on the headless host: the virtual screen fitted to the window, the
// overscan transform, the background, publishing and the replay cap, replay by kind with skew
// and blend entries, images from slots, the counters and the camera easing.
#include <cmath>
#include <string>
#include <vector>

#include "tests/graphics/gl_fixture.h"
#include "tests/kova/headless_kova.h"

namespace {

using RenderTest = KovaHeadlessTest;

// n rectangles at x = first, first + 1, ...
void Rects(int n, float first = 0) {
  for (int i = 0; i < n; ++i) kx_kova_Rect(first + float(i), 10, 5, 5);
}

TEST_F(RenderTest, TheLongSideIs800UnitsAndPortraitFollowsOneRenderLater) {
  StartFramework();
  const struct {
    int width, height;
    float scale;
    int jscrw, jscrh;
    int x = 0, y = 0;  // where the virtual screen lies in the window, beyond 2:1 or 1:2
  } cases[] = {
      {1280, 720, 1.6f, 800, 450},      {640, 480, 0.8f, 800, 600},
      {600, 800, 1.0f, 600, 800},       {1000, 1000, 1.25f, 800, 800},
      {800, 400, 1, 800, 400},          {1600, 400, 1, 800, 400, 400, 0},
      {1000, 400, 1, 800, 400, 100, 0}, {400, 1000, 1, 400, 800, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    game->SetDeviceWindow(c.width, c.height, 0);
    const int before = kx_kova_jscrh > kx_kova_jscrw;
    game->Step();
    EXPECT_FLOAT_EQ(kx_kova_KOVA_Scale, c.scale);
    EXPECT_EQ(kx_kova_jscrw, c.jscrw);
    EXPECT_EQ(kx_kova_jscrh, c.jscrh);
    EXPECT_EQ(kx_kova_RealW, c.width);
    EXPECT_EQ(kx_kova_WRealH, c.height);
    EXPECT_EQ(kx_kova_PictureX, c.x);
    EXPECT_EQ(kx_kova_PictureY, c.y);
    EXPECT_EQ(kx_kova_KOVA_Orientation, before);  // from the previous render's screen
    game->Step();
    EXPECT_EQ(kx_kova_KOVA_Orientation, c.jscrh > c.jscrw ? 1 : 0);
  }
}

TEST_F(RenderTest, BeyondTwoToOneThePictureKeepsThatShapeBetweenBarsSkewedOrNot) {
  StartFramework([] {
    kx_kova_Rect(10, 20, 5, 5);
    kx_kova_SetSkew(0.2f, 0);
    kx_kova_Rect(10, 20, 5, 5);
    kx_kova_ResetDraw();
    Rects(14);
  });
  kx_kova_SetCLSCol(0, 255, 0, 1);
  const struct {
    int width, height;
    int x, y;  // where the virtual screen lies in the window
  } cases[] = {{1600, 400, 400, 0}, {400, 1000, 0, 100}, {800, 400, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    game->SetDeviceWindow(c.width, c.height, 0);
    game->Step();
    const bool bars = c.x > 0 || c.y > 0;
    EXPECT_EQ(Recorder()->scissored, bars);
    const auto rects = RecordsOf(kOpRect);
    ASSERT_EQ(rects.size(), bars ? 18u : 17u);
    const size_t first = bars ? 2 : 1;  // the entries follow the background
    if (bars) {
      EXPECT_EQ(rects[0].g, 0);  // the window black
      EXPECT_EQ(rects[1].args[kArgX], float(c.x));
      EXPECT_EQ(rects[1].args[kArgW], float(c.width - 2 * c.x));
      EXPECT_EQ(rects[1].args[kArgH], float(c.height - 2 * c.y));
      EXPECT_EQ(Recorder()->scissorY, c.y);
      EXPECT_EQ(Recorder()->scissorW, c.width - 2 * c.x);
    }
    for (const size_t k : {first, first + 1}) {  // plain, then skewed
      EXPECT_EQ(rects[k].tx, float(c.x)) << k;
      EXPECT_EQ(rects[k].ty, float(c.y)) << k;
    }
    EXPECT_FLOAT_EQ(rects[first + 1].jx, 0.2f);
  }
}

TEST_F(RenderTest, TheBackgroundCoversTheWindowInItsColourOrBlackWhilePaused) {
  StartFramework();
  kx_kova_SetCLSCol(160, 32, 0, 0.5f);
  game->Step();
  const gxtkDrawRecord first = Recorder()->records.at(0);
  EXPECT_EQ(first.op, kOpRect);
  EXPECT_EQ(first.args[0], -128);
  EXPECT_EQ(first.args[1], -128);
  EXPECT_EQ(first.args[2], 640 + 256);
  EXPECT_EQ(first.args[3], 480 + 256);
  EXPECT_EQ(first.ix, 1);        // window pixels
  EXPECT_FLOAT_EQ(first.r, 10);  // one sixteenth of the way to 160 after one update
  EXPECT_FLOAT_EQ(first.g, 2);
  EXPECT_FLOAT_EQ(first.alpha, 0.5f);

  // A render alone: an update would unpause outside a game.
  kx_kova_KOVA_Paused = 1;
  kx_app__game->RenderGame();
  const gxtkDrawRecord paused = Recorder()->records.at(0);
  EXPECT_EQ(paused.r, 0);
  EXPECT_EQ(paused.alpha, 1);
}

TEST_F(RenderTest, OverscanShrinksAndShiftsThePicture) {
  StartFramework([] { Rects(16); });
  const struct {
    int option;
    float shrink;  // of the scale
    float shift;   // units right and, times 480 / 640, down
  } cases[] = {{0, 1, 0}, {10, 1 - 20.f / 101, 100}, {5, 1 - 10.f / 101, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "overscan " << c.option);
    kx_kova_KOVA_Set[kSetOverscan] = c.option;
    game->Step();
    const auto rects = RecordsOf(kOpRect);
    ASSERT_EQ(rects.size(), 17u);
    const gxtkDrawRecord& r = rects[1];  // the first entry, after the background
    const float s = 0.8f * c.shrink;
    EXPECT_NEAR(r.ix, s, 1e-5f);
    EXPECT_NEAR(r.jy, s, 1e-5f);
    EXPECT_NEAR(r.tx, s * c.shift, 1e-3f);
    EXPECT_NEAR(r.ty, s * c.shift * 480 / 640, 1e-3f);
  }
}

TEST_F(RenderTest, ShortListsLeaveThePreviousPictureAndLongOnesAreCapped) {
  int update = 0;
  StartFramework([&update] {
    ++update;
    if (update == 1) Rects(20, 100);
    if (update == 2) Rects(15, 500);  // too few to publish
    if (update == 3) Rects(16, 700);
    if (update == 4) Rects(6000, 0);
  });
  const struct {
    size_t rects;  // replayed, the background not counted
    float firstX;
  } renders[] = {{20, 100}, {20, 100}, {16, 700}, {4999, 0}};
  for (const auto& r : renders) {
    SCOPED_TRACE(testing::Message() << "update " << update + 1);
    game->Step();
    const auto rects = RecordsOf(kOpRect);
    ASSERT_EQ(rects.size(), r.rects + 1);
    EXPECT_EQ(rects[1].args[0], r.firstX);
    EXPECT_EQ(kx_kova_KOVA_Data[kDataReplayed], float(r.rects));
  }
  EXPECT_EQ(kx_kova_Bufferup, 4999);  // 5001 were published
}

TEST_F(RenderTest, SkewAndBlendEntriesChangeWhatFollowsThem) {
  kx_kova_KOVA_Set[kSetOverscan] = 10;
  StartFramework([] {
    kx_kova_Rect(1, 0, 1, 1);
    kx_kova_SetSkew(0.2f, 0.1f);
    kx_kova_Rect(2, 0, 1, 1);
    kx_kova_ResetDraw();
    kx_kova_Rect(3, 0, 1, 1);
    // Nothing in the framework appends blend entries; a game may write them itself.
    float* blend = kx_kova_KOVA_Draw.begin() + kx_kova_Sprtup++ * kEntryFloats;
    blend[kEntryKind] = kKindBlend;
    blend[kEntryParam] = 3;
    kx_kova_Rect(4, 0, 1, 1);
    Rects(12, 10);
  });
  game->Step();
  const auto rects = RecordsOf(kOpRect);
  ASSERT_GE(rects.size(), 5u);
  const float s = 0.8f * (1 - 20.f / 101);
  EXPECT_NEAR(rects[1].ix, s, 1e-5f);  // before the skew: the overscan transform
  EXPECT_NEAR(rects[1].tx, s * 100, 1e-3f);
  // The skew replaces the whole matrix: plain scale, skew a in jx and b in iy, no shift.
  EXPECT_FLOAT_EQ(rects[2].ix, 0.8f);
  EXPECT_FLOAT_EQ(rects[2].jx, 0.2f);
  EXPECT_FLOAT_EQ(rects[2].iy, 0.1f);
  EXPECT_EQ(rects[2].tx, 0);
  // Resetting appended a zero skew: the plain scale, still without the overscan.
  EXPECT_FLOAT_EQ(rects[3].ix, 0.8f);
  EXPECT_EQ(rects[3].jx, 0);
  EXPECT_EQ(rects[3].tx, 0);
  EXPECT_EQ(rects[3].blend, kBlendAlpha);
  EXPECT_EQ(rects[4].blend, kBlendAdditive);
}

TEST_F(RenderTest, ImagesComeFromTheirSlotsAndEmptySlotsDrawNothing) {
  std::filesystem::create_directories(data / "522");
  std::vector<Rgba> pixels(30 * 10, Rgba{200, 100, 50, 255});
  WritePng(data / "522" / "sheet.png", 30, 10, pixels);
  kx_kova_KOVA_GameNum = 522;
  StartFramework([] {
    kx_kova_SetRot(90);
    kx_kova_SetCol(255, 0, 0, 0.5f);
    kx_kova_DrawImg(1, 100, 50, 5);  // frame 5 of 3 is frame 2
    kx_kova_DrawImg(2, 100, 50, 0);  // loading failed: nothing
    kx_kova_ResetDraw();
    Rects(16);
  });
  kx_kova_LoadImg(1, String("sheet"), 10, 10, 3);
  kx_kova_LoadImg(2, String("missing"), 10, 10, 3);
  ASSERT_NE(kx_kova_KOVA_Img[1], nullptr);
  EXPECT_EQ(kx_kova_KOVA_Img[2], nullptr);
  kx_kova_KOVA_ImgD[7] = 0;
  game->Step();
  EXPECT_EQ(kx_kova_KOVA_ImgD[7], 1);  // frame counts are never left at 0 by a render

  const auto images = RecordsOf(kOpSurface2);
  ASSERT_EQ(images.size(), 1u);
  const gxtkDrawRecord& image = images[0];
  EXPECT_EQ(image.args[kArgSrcX], 20);
  EXPECT_EQ(image.args[kArgSrcW], 10);
  EXPECT_EQ(image.r, 255);
  EXPECT_EQ(image.g, 0);
  EXPECT_EQ(image.alpha, 0.5f);
  // Turned a quarter about its centre and placed at (100, 50) in units of 0.8 pixels: the
  // frame's corner (0, 0) lands at pixel (80 - 4, 40 + 4).
  const float cornerX = image.args[kArgX] * image.ix + image.args[kArgY] * image.jx + image.tx;
  const float cornerY = image.args[kArgX] * image.iy + image.args[kArgY] * image.jy + image.ty;
  EXPECT_NEAR(cornerX, 76, 1e-3f);
  EXPECT_NEAR(cornerY, 44, 1e-3f);
}

TEST_F(RenderTest, CountersAndCameraEasing) {
  StartFramework([] { Rects(16); });
  kx_kova_aimx = 80;
  kx_kova_aimy = -16;
  game->Step();
  EXPECT_FLOAT_EQ(kx_kova_scrx, 10);  // an eighth of the way per render
  EXPECT_FLOAT_EQ(kx_kova_KOVA_ScrollX, -10);
  EXPECT_FLOAT_EQ(kx_kova_scry, -2);
  kx_kova_KOVA_ScrollSpeedX = 2;
  game->Step();
  EXPECT_FLOAT_EQ(kx_kova_scrx, 45);

  // The clock moves 1000/60 ms a step: the render at 1000 ms closes the first second.
  for (int i = 0; i < 59; ++i) game->Step();
  EXPECT_EQ(kx_kova_KOVA_Data[kDataRendersTotal], 61);
  EXPECT_EQ(kx_kova_KOVA_Data[kDataRenderRate], 61);
  EXPECT_EQ(kx_kova_KOVA_Data[kDataReplayed], 16);
}

}  // namespace
