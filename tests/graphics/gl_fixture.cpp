/*
 * Gives renderer tests one real OpenGL window per test suite, opened through KXGlfwGame, plus a
 * fresh temporary folder per test. SetUpTestSuite must have run before SetUp, which fails if no
 * context is current. A test calls NewFrame for a device and then reads pixels back through that
 * device with Pixel or ExpectPixel.
 */
#include "tests/graphics/gl_fixture.h"

#include <stb/stb_image_write.h>
#include <unistd.h>

#include "tests/support/display.h"

KXGlfwGame* GlTest::host = nullptr;

std::string WritePng(const std::filesystem::path& path, int width, int height,
                     const std::vector<Rgba>& pixels) {
  std::vector<unsigned char> bytes;
  for (const Rgba& p : pixels) {
    bytes.insert(bytes.end(), {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                               static_cast<unsigned char>(p.b), static_cast<unsigned char>(p.a)});
  }
  EXPECT_EQ(bytes.size(), static_cast<size_t>(width) * height * 4);
  // The stride is width * 4 bytes per row, and stbi_write_png returns 0 when it fails.
  EXPECT_NE(stbi_write_png(path.c_str(), width, height, 4, bytes.data(), width * 4), 0);
  return path.string();
}

void GlTest::SetUpTestSuite() {
  ASSERT_TRUE(UseTestDisplay()) << "no test display";
  glfwSetErrorCallback(onGlfwError);
  ASSERT_TRUE(glfwInit());
  host = new KXGlfwGame();
  host->SetDeviceWindow(kWidth, kHeight, 0);
}

void GlTest::TearDownTestSuite() {
  delete host;
  host = nullptr;
  glfwTerminate();
}

void GlTest::SetUp() {
  ASSERT_NE(glfwGetCurrentContext(), nullptr);
  // The process id and test name keep folders apart when suites run in parallel or a test reruns.
  dir = std::filesystem::temp_directory_path() /
        ("kx_gl_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
}

void GlTest::TearDown() { std::filesystem::remove_all(dir); }

gxtkGraphics* GlTest::NewFrame() {
  // Each call replaces the device, so Pixel reads through the most recent frame only.
  device = gc_new<gxtkGraphics>();
  EXPECT_EQ(device->BeginRender(), 1);
  device->SetColor(255, 255, 255);
  device->SetAlpha(1);
  return device;
}

uint32_t GlTest::Pixel(int x, int y) {
  Array<int> pixels(1);
  device->ReadPixels(pixels, x, y, 1, 1, 0, 1);
  return static_cast<uint32_t>(pixels[0]);
}

void GlTest::ExpectPixel(int x, int y, int r, int g, int b, int tolerance) {
  const uint32_t p = Pixel(x, y);
  // Alpha is ignored; for example 0xFF102030 splits into (16, 32, 48).
  const int got[3] = {static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff),
                      static_cast<int>(p & 0xff)};
  const int want[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) {
    // The message shows all three channels even though each channel is checked on its own.
    EXPECT_NEAR(got[c], want[c], tolerance)
        << "pixel (" << x << ", " << y << ") is (" << got[0] << ", " << got[1] << ", " << got[2]
        << "), expected (" << r << ", " << g << ", " << b << ")";
  }
}
