// The drawing module without a display: images cut from real image files, flags and handles,
// the matrix and its lazy hand-over to the device, and what reaches the device. The device
// records draws instead of drawing, and no OpenGL context ever exists in this process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/recording_device.h"
#include "host/headless_game.h"
#include "tests/graphics/gl_fixture.h"
#include "tests/runtime/collector_fixture.h"

namespace {

namespace fs = std::filesystem;

// The recording device, counting the matrices it is given: the drawing module hands the
// matrix over lazily, and each hand-over is one SetMatrix.
class CountingRecorder : public gxtkRecordingGraphics {
 public:
  int matrices = 0;
  int SetMatrix(float a, float b, float c, float d, float e, float f) override {
    ++matrices;
    return gxtkRecordingGraphics::SetMatrix(a, b, c, d, e, f);
  }
  // The last record of the op, or null.
  const gxtkDrawRecord* Last(gxtkDrawOp op) const {
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      if (it->op == op) return &*it;
    }
    return nullptr;
  }
};

std::vector<float> ArgsOf(const gxtkDrawRecord* record, int count) {
  if (!record) return {};
  return std::vector<float>(record->args, record->args + count);
}

std::vector<float> MatrixOf(const gxtkDrawRecord* record) {
  if (!record) return {};
  return {record->ix, record->iy, record->jx, record->jy, record->tx, record->ty};
}

class ImagesTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    folder = fs::temp_directory_path() /
             ("kx_images_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    data = folder / "data";
    fs::create_directories(data);
    host = new KXHeadlessGame(640, 480);
    host->SetProgramFolder(folder.string());
    kx_graphics_Init();
    device = gc_new<CountingRecorder>();  // takes the host's window size
    kx_graphics_SetGraphicsDevice(device);
  }
  void TearDown() override {
    kx_graphics_Init();  // drops the device and images before the heap check
    delete host;
    fs::remove_all(folder);
    CollectorTest::TearDown();
  }

  // A data file of the given size, each pixel opaque and distinct.
  void WriteImage(const std::string& name, int width, int height) {
    std::vector<Rgba> pixels;
    for (int i = 0; i < width * height; ++i) pixels.push_back({i % 251, i / 251 % 251, 7, 255});
    WritePng(data / name, width, height, pixels);
  }
  static std::vector<std::pair<int, int>> FramesOf(c_Image* image) {
    std::vector<std::pair<int, int>> frames;
    for (c_Frame* f : image->m_frames) frames.emplace_back(f->m_x, f->m_y);
    return frames;
  }

  fs::path folder;
  fs::path data;  // the data folder beside the program
  KXHeadlessGame* host = nullptr;
  CountingRecorder* device = nullptr;
};

TEST_F(ImagesTest, StripsAndSheetsAreCutRowByRowWithPaddingTakenOff) {
  WriteImage("strip.png", 320, 32);
  WriteImage("sheet.png", 64, 64);
  WriteImage("one.png", 30, 20);
  using Frames = std::vector<std::pair<int, int>>;
  constexpr int X = c_Image::PadX, Y = c_Image::PadY, C = c_Image::CentreHandle;
  constexpr int W = c_Image::WholeSurface;
  const struct {
    const char* name;
    const char* path;
    int frameWidth, frameHeight;  // 0 x 0: a horizontal strip across the whole file
    int count, flags;
    int width, height;  // of a frame, as loaded
    Frames frames;      // the first and last when there are more than four
    int flagsAfter;
    float handleX, handleY;
  } cases[] = {
      // clang-format off
      {"strip",             "strip.png", 0, 0, 10, 0,  32, 32, {{0, 0}, {288, 0}}, 0, 0, 0},
      {"strip padded",      "strip.png", 0, 0, 10, X,  30, 32, {{1, 0}, {289, 0}}, X, 0, 0},
      {"sheet",             "sheet.png", 32, 32, 4, 0, 32, 32,
                                         {{0, 0}, {32, 0}, {0, 32}, {32, 32}}, 0, 0, 0},
      {"from a data path",  "tandem://data/sheet.png", 16, 32, 3, 0, 16, 32,
                                         {{0, 0}, {16, 0}, {32, 0}}, 0, 0, 0},
      {"padded, centred",   "sheet.png", 32, 32, 4, X | Y | C, 30, 30,
                                         {{1, 1}, {33, 1}, {1, 33}, {33, 33}}, X | Y, 15, 15},
      {"whole surface",     "one.png",   0, 0, 1, 0,  30, 20, {{0, 0}}, W, 0, 0},
      {"whole, centred",    "one.png",   0, 0, 1, C,  30, 20, {{0, 0}}, W, 15, 10},
      {"padded is not whole", "one.png", 0, 0, 1, X,  28, 20, {{1, 0}}, X, 0, 0},
      {"no frames is one",  "one.png",   0, 0, 0, 0,  30, 20, {{0, 0}}, W, 0, 0},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c_Image* image = c.frameWidth ? kx_graphics_LoadImage2(String(c.path), c.frameWidth,
                                                           c.frameHeight, c.count, c.flags)
                                  : kx_graphics_LoadImage(String(c.path), c.count, c.flags);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->m_width, c.width);
    EXPECT_EQ(image->m_height, c.height);
    Frames frames = FramesOf(image);
    if (frames.size() > 4) frames = {frames.front(), frames.back()};
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(image->m_flags, c.flagsAfter);
    EXPECT_EQ(image->m_handleX, c.handleX);
    EXPECT_EQ(image->m_handleY, c.handleY);
  }
}

TEST_F(ImagesTest, MissingAndBrokenFilesGiveNoImage) {
  std::ofstream(data / "junk.png") << "not an image";
  for (const char* name : {"absent.png", "junk.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kx_graphics_LoadImage(String(name), 1, 0), nullptr);
    EXPECT_EQ(kx_graphics_LoadImage2(String(name), 8, 8, 1, 0), nullptr);
  }
}

using ImagesDeathTest = ImagesTest;

TEST_F(ImagesDeathTest, FramesOutsideTheSurfaceAndASecondInitAreRuntimeErrors) {
  WriteImage("sheet.png", 64, 64);
  // The report goes to standard output; the death test watches standard error.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        kx_graphics_LoadImage2(String("sheet.png"), 32, 32, 5, 0);
      },
      testing::ExitedWithCode(255),
      "Tandem Runtime Error : Image frame outside surface: data/sheet.png is 64 x 64 pixels, "
      "too small for frame 5 of 5 at 32 x 32 pixels");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        kx_graphics_LoadImage2(String("sheet.png"), 80, 16, 1, 0);  // wider than the sheet
      },
      testing::ExitedWithCode(255),
      "Image frame outside surface: data/sheet.png is 64 x 64 pixels, too small for frame 1 of "
      "1 at 80 x 16 pixels");
  c_Image* image = kx_graphics_LoadImage(String("sheet.png"), 1, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        image->p_Init(image->m_surface, 1, 0);
      },
      testing::ExitedWithCode(255), "Tandem Runtime Error : Image already initialized");
}

TEST_F(ImagesTest, TheDefaultFontIsLoadedOnceAndStartsAtSpace) {
  c_GraphicsContext* context = kx_graphics_context;
  kx_graphics_SetFont(nullptr, 65);  // no font file yet
  EXPECT_EQ(context->m_font.get(), nullptr);
  EXPECT_EQ(context->m_firstChar, 32);

  WriteImage("kiwi_font.png", 96 * 8, 12);
  kx_graphics_SetFont(nullptr, 65);
  c_Image* font = context->m_font;
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->p_Frames(), 96);
  EXPECT_EQ(font->m_width, 6);  // 8 with the border taken off both sides
  EXPECT_EQ(font->m_frames[1]->m_x, 9);
  EXPECT_EQ(context->m_firstChar, 32);
  kx_graphics_SetFont(nullptr, 32);
  EXPECT_EQ(context->m_font.get(), font);  // not loaded again

  WriteImage("other.png", 16, 16);
  c_Image* other = kx_graphics_LoadImage(String("other.png"), 2, 0);
  kx_graphics_SetFont(other, 48);
  EXPECT_EQ(context->m_font.get(), other);
  EXPECT_EQ(context->m_firstChar, 48);
}

// [SECTION] The context and the device

TEST_F(ImagesTest, BeginRenderResetsTheContextAndTheDevice) {
  kx_graphics_SetColor(1, 2, 3);
  kx_graphics_Translate(5, 5);
  kx_graphics_PushMatrix();
  kx_graphics_BeginRender();
  c_GraphicsContext* c = kx_graphics_context;
  EXPECT_EQ(c->m_matrixTop, 0);
  EXPECT_FALSE(c->m_tformed);
  EXPECT_TRUE(c->m_matrixDirty);
  EXPECT_EQ(c->m_red, 255);
  EXPECT_EQ(c->m_alpha, 1);
  EXPECT_EQ(
      (std::vector<int>{device->scissorX, device->scissorY, device->scissorW, device->scissorH}),
      (std::vector<int>{0, 0, 640, 480}));
  EXPECT_FALSE(device->scissored);
  EXPECT_EQ((std::vector<float>{device->r, device->g, device->b}),
            (std::vector<float>{255, 255, 255}));
  EXPECT_EQ(device->blend, kBlendAlpha);
  EXPECT_EQ(device->matrices, 0);  // the matrix waits for the first draw

  kx_graphics_SetScissor(10.9f, 0, 100.7f, 50);
  EXPECT_EQ(
      (std::vector<int>{device->scissorX, device->scissorY, device->scissorW, device->scissorH}),
      (std::vector<int>{10, 0, 100, 50}));
  EXPECT_TRUE(device->scissored);
  kx_graphics_EndRender();
  EXPECT_EQ(kx_graphics_renderDevice.get(), nullptr);
}

TEST_F(ImagesTest, TheMatrixReachesTheDeviceOnlyWhenADrawFindsItChanged) {
  kx_graphics_BeginRender();
  kx_graphics_DrawRect(0, 0, 1, 1);
  kx_graphics_DrawRect(0, 0, 1, 1);
  EXPECT_EQ(device->matrices, 1);
  EXPECT_FALSE(device->tformed);
  kx_graphics_Translate(10, 20);
  kx_graphics_Scale(2, 3);
  EXPECT_EQ(device->matrices, 1);
  kx_graphics_DrawRect(0, 0, 1, 1);
  EXPECT_EQ(device->matrices, 2);
  // Scale applies first, then the translation.
  EXPECT_EQ(MatrixOf(device->Last(kOpRect)), (std::vector<float>{2, 0, 0, 3, 10, 20}));
  Array<float> m = kx_graphics_GetMatrix();
  EXPECT_EQ(std::vector<float>(m.begin(), m.end()), (std::vector<float>{2, 0, 0, 3, 10, 20}));
  kx_graphics_Transform(1, 0, 0, 1, 1, 1);  // a translation inside the scale
  m = kx_graphics_GetMatrix();
  EXPECT_EQ(std::vector<float>(m.begin(), m.end()), (std::vector<float>{2, 0, 0, 3, 12, 23}));
  kx_graphics_SetMatrix(1, 0, 0, 1, 0, 0);
  EXPECT_FALSE(kx_graphics_context->m_tformed);
}

TEST_F(ImagesTest, TheMatrixStackGrowsAndRestoresEveryMatrix) {
  c_GraphicsContext* c = kx_graphics_context;
  EXPECT_EQ(c->m_matrixStack.Length(), 192);
  for (int i = 0; i < 33; ++i) {
    kx_graphics_PushMatrix();
    kx_graphics_Translate(1, static_cast<float>(i));
  }
  EXPECT_EQ(c->m_matrixStack.Length(), 384);
  EXPECT_EQ(c->m_tx, 33);
  for (int i = 32; i >= 0; --i) {
    SCOPED_TRACE(i);
    kx_graphics_PopMatrix();
    EXPECT_EQ(c->m_tx, static_cast<float>(i));  // as it was before push i
  }
  EXPECT_FALSE(c->m_tformed);
  kx_graphics_PopMatrix();  // one pop too many leaves the matrix alone
  EXPECT_EQ(c->m_matrixTop, 0);
  EXPECT_EQ(c->m_tx, 0);
}

TEST_F(ImagesTest, ImagesDrawTheirFramesAboutTheHandle) {
  WriteImage("sheet.png", 64, 64);
  WriteImage("one.png", 30, 20);
  c_Image* sheet = kx_graphics_LoadImage2(String("sheet.png"), 32, 32, 4, c_Image::CentreHandle);
  c_Image* one = kx_graphics_LoadImage(String("one.png"), 1, 0);
  ASSERT_NE(sheet, nullptr);
  ASSERT_NE(one, nullptr);
  kx_graphics_BeginRender();

  kx_graphics_DrawImage(sheet, 100, 50, 3);
  EXPECT_EQ(ArgsOf(device->Last(kOpSurface2), 6), (std::vector<float>{84, 34, 32, 32, 32, 32}));
  EXPECT_EQ(device->Last(kOpSurface2)->surface, sheet->m_surface.get());
  kx_graphics_DrawImage(one, 7, 8, 0);
  EXPECT_EQ(ArgsOf(device->Last(kOpSurface), 2), (std::vector<float>{7, 8}));
  EXPECT_EQ(device->Last(kOpSurface)->surface, one->m_surface.get());

  // Rotated and scaled: drawn at the origin of a matrix that puts the handle at (x, y).
  kx_graphics_DrawImage2(sheet, 100, 50, 90, 2, 1, 2);
  EXPECT_EQ(ArgsOf(device->Last(kOpSurface2), 6), (std::vector<float>{0, 0, 0, 32, 32, 32}));
  const std::vector<float> m = MatrixOf(device->Last(kOpSurface2));
  // The handle (16, 16) lands on (100, 50); the frame's x axis points up, twice as long.
  EXPECT_NEAR(16 * m[0] + 16 * m[2] + m[4], 100, 1e-3);
  EXPECT_NEAR(16 * m[1] + 16 * m[3] + m[5], 50, 1e-3);
  EXPECT_NEAR(m[0], 0, 1e-5);
  EXPECT_NEAR(m[1], -2, 1e-5);
  EXPECT_FALSE(kx_graphics_context->m_tformed);  // restored after the draw
  EXPECT_TRUE(kx_graphics_context->m_matrixDirty);

  // Frames outside the image draw nothing.
  const size_t before = device->records.size();
  kx_graphics_DrawImage(sheet, 0, 0, 4);
  kx_graphics_DrawImage(sheet, 0, 0, -1);
  kx_graphics_DrawImage2(sheet, 0, 0, 0, 1, 1, 99);
  kx_graphics_DrawPoly2(Array<float>(8), sheet, 4);
  kx_graphics_DrawImage(nullptr, 0, 0, 0);
  EXPECT_EQ(device->records.size(), before);
  kx_graphics_DrawPoly2(Array<float>(8), sheet, 1);
  const gxtkDrawRecord* poly = device->Last(kOpPoly2);
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->count, 2);
  EXPECT_EQ(poly->args[kArgPolySrcX], 32);
  EXPECT_EQ(poly->args[kArgPolySrcY], 0);
}

// The renderer device holds the surface of its pending batch; storing it is a store like any
// other, so a surface that nothing else holds must survive a cycle that scanned the device
// before it was drawn.
using DeviceCollectorTest = CollectorTest;

TEST_F(DeviceCollectorTest, ASurfaceDrawnAfterTheDeviceWasScannedSurvivesTheCycle) {
  gc_global<gxtkGraphics*> renderer;
  renderer = gc_new<gxtkGraphics>();  // no OpenGL context: the batch is never sent
  gc_mark_queued(INT64_MAX);
  ASSERT_EQ(ListOf(renderer), "marked");

  gxtkSurface* fresh = gc_new<gxtkSurface>();
  renderer->Begin(kPrimQuads, 4, fresh);
  EXPECT_EQ(gc_check_heap(), "");
  FinishCycle();
  gc_destroy_garbage(INT64_MAX);
  EXPECT_EQ(ListOf(fresh), "unmarked");  // alive, and unreached again for the new cycle
  EXPECT_EQ(renderer->primSurf, fresh);
  EXPECT_EQ(gc_check_heap(), "");
  renderer->primCount = 0;  // the batch is dropped unsent
  renderer = nullptr;
}

}  // namespace
