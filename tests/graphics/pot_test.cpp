// The renderer on a driver without non-power-of-two textures (Mesa with that extension
// switched off before the first context is made): a refused texture size is retried at the next
// powers of two, and images still land on their own pixels.
#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/graphics/gl_fixture.h"

namespace {

using PowerOfTwoTest = GlTest;

TEST_F(PowerOfTwoTest, ARefusedSizeIsMadeAtPowersOfTwoAndStillMapsToItsPixels) {
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  ASSERT_NE(extensions, nullptr);
  ASSERT_EQ(std::strstr(extensions, "GL_ARB_texture_non_power_of_two"), nullptr)
      << "the driver offers non-power-of-two textures; this test needs them switched off";

  std::vector<Rgba> pixels;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 100; ++x) pixels.push_back({x * 2, y * 4, (x + y) % 256, 255});
  }
  const std::string path = WritePng(dir / "odd.png", 100, 60, pixels);
  NewFrame();
  gxtkSurface* surface = device->LoadSurface(String::FromUtf8(path.c_str(), path.size()));
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->uscale, 1.0f / 128);
  EXPECT_EQ(surface->vscale, 1.0f / 64);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // the retry left no error

  device->Cls(0, 0, 0);
  device->DrawSurface2(surface, 2, 3, 37, 11, 40, 30);  // a part of it, 1:1
  device->EndRender();
  for (const auto& [x, y] : {std::pair{0, 0}, {39, 0}, {0, 29}, {39, 29}, {17, 13}}) {
    SCOPED_TRACE(testing::Message() << "source (" << 37 + x << ", " << 11 + y << ")");
    const Rgba& p = pixels[(11 + y) * 100 + 37 + x];
    ExpectPixel(2 + x, 3 + y, p.r, p.g, p.b, 0);
  }
  ExpectPixel(42, 3, 0, 0, 0, 0);

  // The file's pixels were given up once they were in the texture. Writing a pixel brings
  // them back from it: the image's corner of the larger texture, row by row.
  ASSERT_EQ(surface->data, nullptr);
  Array<int> black(1);
  black[0] = static_cast<int>(0xff000000u);
  device->WritePixels2(surface, black, 0, 0, 1, 1, 0, 1);
  ASSERT_NE(surface->data, nullptr);
  for (const auto& [x, y] : {std::pair{1, 0}, {99, 0}, {0, 59}, {99, 59}, {37, 11}}) {
    SCOPED_TRACE(testing::Message() << "pixel (" << x << ", " << y << ")");
    const Rgba& p = pixels[y * 100 + x];
    const unsigned char* got = surface->data + (y * 100 + x) * 4;
    EXPECT_EQ(std::vector<int>(got, got + 4), (std::vector<int>{p.r, p.g, p.b, 255}));
  }
  EXPECT_EQ(std::vector<int>(surface->data, surface->data + 4), (std::vector<int>{0, 0, 0, 255}));
}

}  // namespace

int main(int argc, char** argv) {
  setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_non_power_of_two", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
