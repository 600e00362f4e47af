// A small app for the headless tests: it records what its input, clock and window look like
// at every update, counts renders and resumes, and draws a rectangle and (when given an image
// file) one frame of an image in every render.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"

class ProbeApp : public c_App {
 public:
  // What one update saw.
  struct Seen {
    int millis = 0;
    int width = 0, height = 0;  // the window size as game code sees it
    std::array<bool, kKeyCodes> down{};
    std::array<int, kKeyCodes> hits{};
    std::vector<int> chars;  // characters of this update, in order
    float mouseX = 0, mouseY = 0;
  };

  // The drawing of every render: a rectangle in one colour and alpha, then, when `imageName`
  // names a data file, frame `imageFrame` of it (16 x 16 frames) through a translation.
  static constexpr float kRect[4] = {10, 20, 30, 40};  // x, y, w, h
  static constexpr float kColor[3] = {255, 128, 0};
  static constexpr float kAlpha = 0.5f;
  static constexpr float kShift[2] = {5, 6};  // the translation of the image
  static constexpr float kImageAt[2] = {100, 50};
  static constexpr int kFrameSize = 16, kImageFrame = 3, kImageFrames = 4;

  std::string imageName;
  bool reportUpdates = false;  // writes "=N" to standard error at update N
  float alpha = kAlpha;

  std::vector<Seen> seen;  // one entry per update
  int createMillis = -1;
  int renders = 0, resumes = 0;
  gc_ref<c_Image> image;

  void mark() override { gc_mark_q(image.get()); }

  int p_OnCreate() override {
    createMillis = kx_app_Millisecs();
    kx_app_SetUpdateRate(60);
    if (!imageName.empty())
      image = kx_graphics_LoadImage2(String(imageName.c_str()), kFrameSize, kFrameSize,
                                     kImageFrames, 0);
    return 0;
  }

  int p_OnUpdate() override {
    if (reportUpdates) {
      std::fprintf(stderr, "=%zu\n", seen.size());
      std::fflush(stderr);
    }
    Seen s;
    s.millis = kx_app_Millisecs();
    s.width = kx_app_DeviceWidth();
    s.height = kx_app_DeviceHeight();
    for (int code = 0; code < kKeyCodes; ++code) {
      s.down[code] = kx_input_KeyDown(code);
      s.hits[code] = kx_input_KeyHit(code);
    }
    c_InputDevice* input = kx_input_device;
    for (int i = 0; i < input->m_charCount; ++i) s.chars.push_back(input->m_charQueue[i]);
    s.mouseX = kx_input_MouseX();
    s.mouseY = kx_input_MouseY();
    seen.push_back(std::move(s));
    return 0;
  }

  int p_OnRender() override {
    ++renders;
    kx_graphics_SetColor(kColor[0], kColor[1], kColor[2]);
    kx_graphics_SetAlpha(alpha);
    kx_graphics_DrawRect(kRect[0], kRect[1], kRect[2], kRect[3]);
    if (image) {
      kx_graphics_Translate(kShift[0], kShift[1]);
      kx_graphics_DrawImage(image, kImageAt[0], kImageAt[1], kImageFrame);
    }
    return 0;
  }

  int p_OnResume() override { return ++resumes; }
};
