// A real OpenGL window on the test display for renderer tests, with helpers that write image
// files and read the window's pixels back.
#pragma once

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/device.h"
#include "host/glfw_game.h"

// Straight (not premultiplied) 8-bit colour.
struct Rgba {
  int r, g, b, a;
};

// Writes a PNG of straight RGBA pixels, rows top to bottom; the path as a string.
std::string WritePng(const std::filesystem::path& path, int width, int height,
                     const std::vector<Rgba>& pixels);

class GlTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64, kHeight = 48;

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A fresh device with a frame begun.
  gxtkGraphics* NewFrame();
  // The window pixel at (x, y) as 0xAARRGGBB (the frame's batch is sent first).
  uint32_t Pixel(int x, int y);
  // Expects the pixel's colour channels within `tolerance` of (r, g, b).
  void ExpectPixel(int x, int y, int r, int g, int b, int tolerance = 1);

  static KXGlfwGame* host;
  gxtkGraphics* device = nullptr;
  std::filesystem::path dir;  // a temporary folder for image files
};
