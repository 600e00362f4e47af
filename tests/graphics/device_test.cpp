// The renderer device on a real OpenGL context (Mesa's software renderer under Xvfb): what
// lands in the window's pixels, how primitives are batched into draw calls, and surfaces
// across a change of context.
#include <GL/gl.h>

#include <fstream>

#include "graphics/graphics.h"
#include "host/data_files.h"
#include "tests/graphics/gl_fixture.h"

namespace {

using DeviceTest = GlTest;

TEST_F(DeviceTest, BlendModesMixPremultipliedColourOverTheBackground) {
  const struct {
    const char* name;
    int blend;
    float background[3];
    float colour[3];
    float alpha;
    int expected[3];
  } cases[] = {
      // Alpha: 127 (= trunc(255 * 0.5)) of red over blue keeps 128/255 of the blue.
      {"alpha", 0, {0, 0, 255}, {255, 0, 0}, 0.5f, {127, 0, 128}},
      {"any other mode is alpha", 2, {0, 0, 255}, {255, 0, 0}, 0.5f, {127, 0, 128}},
      {"alpha opaque", 0, {10, 20, 30}, {200, 100, 50}, 1, {200, 100, 50}},
      {"additive", 1, {100, 100, 100}, {50, 60, 70}, 1, {150, 160, 170}},
      {"additive half", 1, {100, 100, 100}, {50, 60, 70}, 0.5f, {125, 130, 135}},
      {"additive saturates", 1, {200, 200, 200}, {100, 100, 100}, 1, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewFrame();
    device->Cls(c.background[0], c.background[1], c.background[2]);
    device->SetBlend(c.blend);
    device->SetColor(c.colour[0], c.colour[1], c.colour[2]);
    device->SetAlpha(c.alpha);
    device->DrawRect(8, 8, 16, 16);
    device->EndRender();
    ExpectPixel(12, 12, c.expected[0], c.expected[1], c.expected[2]);
    ExpectPixel(30, 30, static_cast<int>(c.background[0]), static_cast<int>(c.background[1]),
                static_cast<int>(c.background[2]));
  }
}

TEST_F(DeviceTest, ScissorLimitsDrawingAndTheWholeWindowTurnsItOff) {
  NewFrame();
  device->Cls(0, 0, 0);
  device->SetScissor(8, 4, 16, 10);  // top-left origin, as the window's rows are read
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  device->DrawRect(0, 0, kWidth, kHeight);
  device->EndRender();
  const struct {
    int x, y;
    bool inside;
  } probes[] = {{8, 4, true},    {23, 13, true},  {7, 4, false},   {8, 3, false},
                {24, 13, false}, {23, 14, false}, {40, 40, false}, {15, 40, false}};
  for (const auto& p : probes) {
    SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
    const int v = p.inside ? 255 : 0;
    ExpectPixel(p.x, p.y, v, v, v, 0);
  }

  device->SetScissor(0, 0, kWidth, kHeight);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  device->SetColor(255, 0, 0);
  device->DrawRect(0, 0, kWidth, kHeight);
  device->EndRender();
  ExpectPixel(40, 40, 255, 0, 0, 0);
  ExpectPixel(0, 0, 255, 0, 0, 0);
}

// A 5 x 3 image: every pixel a different colour, one of them half transparent.
std::vector<Rgba> SmallImage() {
  std::vector<Rgba> pixels;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) pixels.push_back({40 * x + 20, 70 * y + 30, 90, 255});
  }
  pixels[7] = {200, 100, 50, 128};
  return pixels;
}

class TextureTest : public DeviceTest {
 protected:
  // Expects SmallImage drawn 1:1 at (x0, y0) over black: its premultiplied colours.
  void ExpectSmallImageAt(int x0, int y0) {
    const std::vector<Rgba> image = SmallImage();
    for (size_t i = 0; i < image.size(); ++i) {
      const Rgba& p = image[i];
      ExpectPixel(x0 + static_cast<int>(i % 5), y0 + static_cast<int>(i / 5), p.r * p.a / 255,
                  p.g * p.a / 255, p.b * p.a / 255);
    }
  }
};

TEST_F(TextureTest, ASurfacePremultipliesItsPixelsAndDrawsOntoItsOwnPixels) {
  const std::string path = WritePng(dir / "small.png", 5, 3, SmallImage());
  const String file = String::FromUtf8(path.c_str(), path.size());
  NewFrame();
  // Loaded without OpenGL, the surface holds the decoded pixels, premultiplied.
  gxtkSurface* decoded = gc_new<gxtkSurface>();
  ASSERT_TRUE(device->LoadSurface__UNSAFE__(decoded, file));
  EXPECT_EQ(decoded->seq, -1);
  ASSERT_NE(decoded->data, nullptr);
  const unsigned char* half = decoded->data + 7 * 4;  // (200, 100, 50, 128) premultiplied
  EXPECT_EQ(std::vector<int>(half, half + 4), (std::vector<int>{100, 50, 25, 128}));
  EXPECT_EQ(decoded->path, file);

  // With its texture made, the file's pixels are the texture's alone.
  gxtkSurface* surface = device->LoadSurface(file);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Width(), 5);
  EXPECT_EQ(surface->Height(), 3);
  EXPECT_EQ(surface->depth, 4);
  EXPECT_EQ(surface->seq, glfwGraphicsSeq);
  EXPECT_EQ(surface->data, nullptr);

  device->Cls(0, 0, 0);
  device->DrawSurface(surface, 7, 9);
  device->DrawSurface2(surface, 30, 20, 1, 1, 3, 2);  // the source rectangle, unscaled
  device->EndRender();
  ExpectSmallImageAt(7, 9);
  const std::vector<Rgba> image = SmallImage();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const Rgba& p = image[(y + 1) * 5 + x + 1];
      ExpectPixel(30 + x, 20 + y, p.r * p.a / 255, p.g * p.a / 255, p.b * p.a / 255);
    }
  }
  ExpectPixel(33, 20, 0, 0, 0, 0);  // nothing beyond the source rectangle
}

TEST_F(TextureTest, TexturesSurviveWindowChangesWithTheSamePixels) {
  const std::string path = WritePng(dir / "small.png", 5, 3, SmallImage());
  const String file = String::FromUtf8(path.c_str(), path.size());
  // The same 5 x 3 picture made in memory: premultiplied (200, 100, 50, 128) is written as
  // 0x80c86432.
  const std::vector<Rgba> image = SmallImage();
  Array<int> pixels(15);
  for (int i = 0; i < 15; ++i) {
    const Rgba& p = image[i];
    pixels[i] = static_cast<int>(uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 |
                                 uint32_t(p.b));
  }
  // Windowed, full screen (at the screen's size) and windowed again, as F11 twice does.
  const int flags[] = {kWindowFullscreen, 0};
  const struct {
    const char* name;
    bool share;     // the new window's context shares the old one's objects
    bool fromFile;  // else made in memory
  } cases[] = {
      {"a file's surface, contexts shared: the texture itself lives on", true, true},
      {"a file's surface, nothing shared: decoded again from the file", false, true},
      {"a surface made in memory, nothing shared: made again from its kept pixels", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host->SetShareContexts(c.share);
    NewFrame();
    gxtkSurface* surface = nullptr;
    if (c.fromFile) {
      surface = device->LoadSurface(file);
    } else {
      surface = device->CreateSurface(5, 3);
      device->WritePixels2(surface, pixels, 0, 0, 5, 3, 0, 5);
    }
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->data != nullptr, !c.fromFile);
    const unsigned int texture = surface->texture;
    for (const int flag : flags) {
      SCOPED_TRACE(flag == kWindowFullscreen ? "full screen" : "windowed again");
      host->SetDeviceWindow(kWidth, kHeight, flag);
      EXPECT_EQ(glIsTexture(texture) == GL_TRUE, c.share);
      NewFrame();
      device->Cls(0, 0, 0);
      device->DrawSurface(surface, 3, 4);
      device->EndRender();
      EXPECT_EQ(surface->seq, glfwGraphicsSeq);
      if (c.share) {
        EXPECT_EQ(surface->texture, texture);  // not made again
      }
      EXPECT_EQ(surface->data != nullptr, !c.fromFile);
      ExpectSmallImageAt(3, 4);
    }
  }
  host->SetShareContexts(true);
}

TEST_F(TextureTest, PixelsWrittenIntoAFilesSurfaceKeepTheRestOfItsPicture) {
  const std::string path = WritePng(dir / "small.png", 5, 3, SmallImage());
  NewFrame();
  gxtkSurface* surface = device->LoadSurface(String::FromUtf8(path.c_str(), path.size()));
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->data, nullptr);
  // One white pixel at (4, 0): the file's other pixels come back from the texture first.
  Array<int> white(1);
  white[0] = static_cast<int>(0xffffffffu);
  device->WritePixels2(surface, white, 4, 0, 1, 1, 0, 1);
  ASSERT_NE(surface->data, nullptr);
  EXPECT_EQ(surface->path.Length(), 0);  // no longer the file's picture
  const std::vector<Rgba> image = SmallImage();
  auto expectPicture = [&](const char* when) {
    SCOPED_TRACE(when);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        const Rgba& p = image[y * 5 + x];
        if (x == 4 && y == 0) {
          ExpectPixel(14, 20, 255, 255, 255, 0);
        } else {
          ExpectPixel(10 + x, 20 + y, p.r * p.a / 255, p.g * p.a / 255, p.b * p.a / 255);
        }
      }
    }
  };
  device->Cls(0, 0, 0);
  device->DrawSurface(surface, 10, 20);
  device->EndRender();
  expectPicture("drawn");
  // Changed in memory, the pixels are kept: a context that shares nothing makes the texture
  // from them, not from the file.
  host->SetShareContexts(false);
  host->SetDeviceWindow(kWidth, kHeight, 0);
  host->SetShareContexts(true);
  std::filesystem::remove(path);
  NewFrame();
  device->Cls(0, 0, 0);
  device->DrawSurface(surface, 10, 20);
  device->EndRender();
  expectPicture("after a new context");
}

TEST_F(TextureTest, DiscardDeletesOnlyATextureOfTheCurrentContext) {
  const std::string path = WritePng(dir / "small.png", 5, 3, SmallImage());
  const String file = String::FromUtf8(path.c_str(), path.size());
  NewFrame();
  gxtkSurface* current = device->LoadSurface(file);
  ASSERT_NE(current, nullptr);
  ASSERT_TRUE(glIsTexture(current->texture));
  current->Discard();
  EXPECT_FALSE(glIsTexture(current->texture));
  EXPECT_EQ(current->data, nullptr);
  EXPECT_EQ(current->seq, -1);
  current->Discard();  // twice is harmless

  // A texture made before a window change whose context shares the old one's objects is
  // still the surface's: discarding deletes it.
  gxtkSurface* shared = device->LoadSurface(file);
  ASSERT_NE(shared, nullptr);
  host->SetDeviceWindow(kWidth, kHeight, 0);
  ASSERT_TRUE(glIsTexture(shared->texture));
  shared->Discard();
  EXPECT_FALSE(glIsTexture(shared->texture));

  gxtkSurface* stale = device->LoadSurface(file);
  ASSERT_NE(stale, nullptr);
  host->SetShareContexts(false);
  host->SetDeviceWindow(kWidth, kHeight, 0);  // its texture went with the old context
  host->SetShareContexts(true);
  NewFrame();
  // Surfaces of the new context until one is given the stale surface's texture name:
  // discarding the stale surface must leave that texture alone.
  gxtkSurface* fresh = nullptr;
  for (int i = 0; i < 16 && !(fresh && fresh->texture == stale->texture); ++i) {
    fresh = device->LoadSurface(file);
  }
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(fresh->texture, stale->texture);
  stale->Discard();
  EXPECT_TRUE(glIsTexture(fresh->texture));
  device->Cls(0, 0, 0);
  device->DrawSurface(fresh, 0, 0);
  device->EndRender();
  ExpectSmallImageAt(0, 0);
}

TEST_F(TextureTest, ASurfaceFilledAgainDrawsItsNewPixels) {
  const std::string first =
      WritePng(dir / "grey.png", 2, 2, std::vector<Rgba>(4, {90, 90, 90, 255}));
  const std::string second = WritePng(dir / "small.png", 5, 3, SmallImage());
  NewFrame();
  gxtkSurface* surface = device->LoadSurface(String::FromUtf8(first.c_str(), first.size()));
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(
      device->LoadSurface__UNSAFE__(surface, String::FromUtf8(second.c_str(), second.size())));
  surface->OnUnsafeLoadComplete();
  EXPECT_EQ(surface->Width(), 5);
  device->Cls(0, 0, 0);
  device->DrawSurface(surface, 1, 1);
  device->EndRender();
  ExpectSmallImageAt(1, 1);
}

TEST_F(TextureTest, DrawImage2WithRotation90TurnsTheFramesXAxisUpTheScreen) {
  // An 8 x 4 frame: red on the left half, green on the right.
  std::vector<Rgba> pixels;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x)
      pixels.push_back(x < 4 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255});
  }
  const std::string path = WritePng(dir / "arrow.png", 8, 4, pixels);
  kx_graphics_Init();
  NewFrame();
  kx_graphics_SetGraphicsDevice(device);
  c_Image* image = kx_graphics_LoadImage2(String::FromUtf8(path.c_str(), path.size()), 8, 4, 1,
                                          c_Image::CentreHandle);
  ASSERT_NE(image, nullptr);
  kx_graphics_BeginRender();
  device->Cls(0, 0, 0);
  kx_graphics_DrawImage2(image, 32, 24, 90, 1, 1, 0);
  kx_graphics_DrawImage2(image, 10, 24, 0, 1, 1, 0);  // unrotated, for comparison
  kx_graphics_EndRender();
  device->EndRender();
  // Rotated: the frame spans x 30..33 and y 20..27, green (its +x end) on top.
  ExpectPixel(31, 21, 0, 255, 0, 0);
  ExpectPixel(32, 22, 0, 255, 0, 0);
  ExpectPixel(31, 25, 255, 0, 0, 0);
  ExpectPixel(32, 26, 255, 0, 0, 0);
  ExpectPixel(35, 24, 0, 0, 0, 0);
  // Unrotated: red on the left.
  ExpectPixel(7, 23, 255, 0, 0, 0);
  ExpectPixel(12, 23, 0, 255, 0, 0);
}

TEST_F(TextureTest, WrittenPixelsArePremultipliedClippedAndDrawn) {
  NewFrame();
  gxtkSurface* surface = device->CreateSurface(4, 4);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->seq, glfwGraphicsSeq);
  // A 3 x 3 block whose top-left pixel lies off the surface at (-1, 2): only its right two
  // columns and top two rows land, at (0..1, 2..3).
  Array<int> pixels(9);
  for (int i = 0; i < 9; ++i) pixels[i] = static_cast<int>(0xff000000u | (i * 20) << 16 | 0x40);
  pixels[4] = static_cast<int>(0x80c86432u);  // (200, 100, 50) at alpha 128
  device->WritePixels2(surface, pixels, -1, 2, 3, 3, 0, 3);
  const unsigned char* data = surface->data;
  ASSERT_NE(data, nullptr);
  auto at = [&](int x, int y) {
    const unsigned char* p = data + (y * 4 + x) * 4;
    return std::vector<int>(p, p + 4);
  };
  EXPECT_EQ(at(0, 2), (std::vector<int>{20, 0, 0x40, 255}));   // pixels[1]
  EXPECT_EQ(at(0, 3), (std::vector<int>{100, 50, 25, 128}));   // pixels[4]
  EXPECT_EQ(at(1, 3), (std::vector<int>{100, 0, 0x40, 255}));  // pixels[5]
  EXPECT_EQ(at(2, 2), (std::vector<int>{0, 0, 0, 0}));         // never written: clear

  // An array too short for the rectangle: only the pixels it has are taken.
  Array<int> few(2);
  few[0] = few[1] = static_cast<int>(0xffffffffu);
  device->WritePixels2(surface, few, 0, 0, 4, 4, 0, 4);
  EXPECT_EQ(at(1, 0), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(at(2, 0), (std::vector<int>{0, 0, 0, 0}));

  // The texture follows: the surface drawn 1:1 shows the written pixels.
  device->Cls(0, 0, 0);
  device->DrawSurface(surface, 10, 10);
  device->EndRender();
  ExpectPixel(10, 10, 255, 255, 255, 0);
  ExpectPixel(10, 13, 100, 50, 25, 1);
  ExpectPixel(11, 13, 100, 0, 0x40, 0);
}

TEST_F(DeviceTest, ReadPixelsClipsToTheWindowAndTheArray) {
  NewFrame();
  device->Cls(0, 255, 0);
  device->EndRender();
  constexpr int kSentinel = 0x12345678;
  Array<int> pixels(16);
  for (int& p : pixels) p = kSentinel;
  // A 4 x 4 rectangle whose top-left 2 x 2 lies outside the window.
  device->ReadPixels(pixels, -2, -2, 4, 4, 0, 4);
  for (int i = 0; i < 16; ++i) {
    const bool inside = i % 4 >= 2 && i / 4 >= 2;
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<uint32_t>(pixels[i]), inside ? 0xff00ff00u : kSentinel);
  }
  // Past the array's end and before its start: nothing is written out of bounds.
  device->ReadPixels(pixels, 0, 0, 8, 8, 10, 8);
  device->ReadPixels(pixels, 0, 0, 2, 2, -3, 2);
  EXPECT_EQ(static_cast<uint32_t>(pixels[10]), 0xff00ff00u);
  EXPECT_EQ(static_cast<uint32_t>(pixels[0]), 0xff00ff00u);  // -3 + 1 * 2 + 1: row 1, column 1
}

TEST_F(DeviceTest, MissingAndBrokenImageFilesGiveNoSurface) {
  std::ofstream(dir / "empty.png").flush();
  std::ofstream(dir / "junk.png") << "\x89PNG\r\n\x1a\n this is not an image at all";
  // A real PNG cut short in the middle of its pixel data.
  const std::string whole =
      WritePng(dir / "whole.png", 16, 16, std::vector<Rgba>(256, {1, 2, 3, 4}));
  std::string bytes;
  {
    std::ifstream in(whole, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(dir / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  // A header that claims an enormous image.
  std::string huge = bytes;
  for (int at : {16, 20}) huge.replace(at, 4, std::string("\0\0\x9c\x40", 4));  // 40000
  std::ofstream(dir / "huge.png", std::ios::binary) << huge;
  NewFrame();
  for (const char* name : {"missing.png", "empty.png", "junk.png", "cut.png", "huge.png", ""}) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();  // "" names the folder itself
    EXPECT_EQ(device->LoadSurface(String::FromUtf8(path.c_str(), path.size())), nullptr);
  }
  device->EndRender();
}

TEST_F(DeviceTest, TheLoaderRefusesImagesLargerThanTheLargestTexture) {
  KXSetImageSideLimit(8);
  NewFrame();  // a device made with a context tells the loader its largest texture
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  EXPECT_EQ(KXImageSideLimit(), largest);
  device->EndRender();
}

// [SECTION] Batching

TEST_F(DeviceTest, PrimitivesOfOneKindAndTextureShareADrawCall) {
  const std::string path = WritePng(dir / "a.png", 2, 2, std::vector<Rgba>(4, {9, 9, 9, 255}));
  const String file = String::FromUtf8(path.c_str(), path.size());
  const struct {
    const char* name;
    void (*draw)(gxtkGraphics*, gxtkSurface*, gxtkSurface*);
    int flushes, drawCalls;
  } cases[] = {
      {"256 rectangles",
       [](gxtkGraphics* d, gxtkSurface*, gxtkSurface*) {
         for (int i = 0; i < 256; ++i) d->DrawRect(i % 64, 0, 1, 1);
       },
       1, 1},
      {"257 rectangles",
       [](gxtkGraphics* d, gxtkSurface*, gxtkSurface*) {
         for (int i = 0; i < 257; ++i) d->DrawRect(i % 64, 0, 1, 1);
       },
       2, 2},
      {"colour and matrix changes do not flush",
       [](gxtkGraphics* d, gxtkSurface*, gxtkSurface*) {
         for (int i = 0; i < 100; ++i) {
           d->SetColor(i, 0, 0);
           d->SetAlpha(i / 100.0f);
           d->SetMatrix(1, 0, 0, 1, i, 0);
           d->DrawRect(0, 0, 1, 1);
         }
       },
       1, 1},
      {"1024 points",
       [](gxtkGraphics* d, gxtkSurface*, gxtkSurface*) {
         for (int i = 0; i < 1024; ++i) d->DrawPoint(i % 64, 1);
       },
       1, 1},
      {"1025 points",
       [](gxtkGraphics* d, gxtkSurface*, gxtkSurface*) {
         for (int i = 0; i < 1025; ++i) d->DrawPoint(i % 64, 1);
       },
       2, 2},
      {"sprites of one texture",
       [](gxtkGraphics* d, gxtkSurface* a, gxtkSurface*) {
         for (int i = 0; i < 200; ++i) d->DrawSurface2(a, i % 60, 0, 0, 0, 1, 1);
       },
       1, 1},
      {"alternating textures",
       [](gxtkGraphics* d, gxtkSurface* a, gxtkSurface* b) {
         for (int i = 0; i < 3; ++i) {
           d->DrawSurface(a, 0, 0);
           d->DrawSurface(b, 0, 0);
         }
       },
       6, 6},
      {"alternating kinds",
       [](gxtkGraphics* d, gxtkSurface* a, gxtkSurface*) {
         d->DrawRect(0, 0, 1, 1);
         d->DrawSurface(a, 0, 0);
         d->DrawRect(0, 0, 1, 1);
         d->DrawLine(0, 0, 5, 5);
       },
       4, 4},
      {"ovals of one segment count",
       [](gxtkGraphics* d, gxtkSurface*, gxtkSurface*) {
         d->DrawOval(0, 0, 20, 20);
         d->DrawOval(30, 10, 20, 20);
       },
       1, 2},
      {"ovals of two segment counts",
       [](gxtkGraphics* d, gxtkSurface*, gxtkSurface*) {
         d->DrawOval(0, 0, 20, 20);
         d->DrawOval(30, 10, 40, 40);
       },
       2, 2},
      {"blend changes flush",
       [](gxtkGraphics* d, gxtkSurface*, gxtkSurface*) {
         d->DrawRect(0, 0, 1, 1);
         d->SetBlend(1);
         d->DrawRect(0, 0, 1, 1);
         d->SetBlend(0);
       },
       2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewFrame();
    gxtkSurface* a = device->LoadSurface(file);
    gxtkSurface* b = device->LoadSurface(file);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    c.draw(device, a, b);
    device->EndRender();
    EXPECT_EQ(device->flushCount, c.flushes);
    EXPECT_EQ(device->drawCallCount, c.drawCalls);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(DeviceTest, OvalSegmentsFollowTheSizeOnScreen) {
  const struct {
    float w, h;
    float scale;  // of the device matrix
    int segments;
  } cases[] = {{4, 4, 1, 12},    {100, 100, 1, 100}, {3000, 3000, 1, 1024}, {27, 27, 1, 24},
               {-30, 30, 1, 28}, {100, 100, 2, 200}, {100, 50, 0.1f, 12},   {0, 0, 1, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at scale " << c.scale);
    NewFrame();
    device->SetMatrix(c.scale, 0, 0, c.scale, 0, 0);
    device->DrawOval(1, 1, c.w, c.h);
    EXPECT_EQ(device->primType, c.segments);
    EXPECT_EQ(device->primCount, c.segments);
    device->EndRender();
  }
}

TEST_F(DeviceTest, PolygonsOutsideTheVertexBoundsDrawNothing) {
  const struct {
    int floats;
    int kind;  // 0: nothing drawn
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {6, 3}, {8, 4}, {10, 5}, {2048, 1024}, {2050, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.floats);
    NewFrame();
    Array<float> verts(c.floats);
    for (int i = 0; i < c.floats; ++i) verts[i] = static_cast<float>(i % 40);
    device->DrawPoly(verts);
    EXPECT_EQ(device->primCount, c.kind);
    if (c.kind) {
      EXPECT_EQ(device->primType, c.kind);
    }
    device->EndRender();
  }
}

TEST_F(DeviceTest, ColourIsPackedPremultipliedAndTruncated) {
  const struct {
    float r, g, b, alpha;
    uint32_t packed;  // 0xAABBGGRR: bytes R, G, B, A in memory
  } cases[] = {{200, 100, 50, 0.5f, 0x7f193264u},
               {255, 255, 255, 1, 0xffffffffu},
               {255, 128, 0, 0, 0x00000000u},
               {300, -20, 128, 1, 0xff8000ffu},  // out of range: kept to 0..255
               {100, 100, 100, 1.5f, 0xff646464u}};
  NewFrame();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packed);
    device->SetAlpha(c.alpha);
    device->SetColor(c.r, c.g, c.b);
    device->DrawPoint(0, 0);
    EXPECT_EQ(device->color, c.packed);
    EXPECT_EQ(device->vertices[device->primCount - 1].color, c.packed);
  }
  device->EndRender();
}

}  // namespace
