// The draw list: style, appending, publishing and the render that replays it.
//
// [SECTION] Style
// [SECTION] Appending
// [SECTION] Text helpers
// [SECTION] Publishing
// [SECTION] Rendering
#include "kova/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/app.h"
#include "kova/angles.h"
#include "kova/controls.h"
#include "kova/effects.h"
#include "kova/text.h"

namespace {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The next free entry with the style copied into it and its kind set, or null when the list is
// full. Parameters the caller does not write stay as they were (they are not read).
float* Append(int kind) {
  if (kx_kova_Sprtup > kLastAppendable) return nullptr;
  float* entry = kx_kova_KOVA_Draw.begin() + kx_kova_Sprtup * kEntryFloats;
  std::memcpy(entry, kx_kova_KOVA_DrawStyle.begin(), kStyleCopied * sizeof(float));
  entry[kEntryKind] = static_cast<float>(kind);
  ++kx_kova_Sprtup;
  return entry;
}

}  // namespace

// [SECTION] Style

void kx_kova_ResetDraw() {
  float* style = kx_kova_KOVA_DrawStyle.begin();
  if (kx_kova_Sprtup > 0 && (style[kStyleSkewA] != 0 || style[kStyleSkewB] != 0)) {
    style[kStyleSkewA] = style[kStyleSkewB] = 0;
    Append(kKindSkew);
  }
  static constexpr float kDefault[kStyleCopied] = {1, 255, 255, 255, 1, 1, 0, 0, 0};
  std::memcpy(style, kDefault, sizeof kDefault);
}

void kx_kova_SetCol(float r, float g, float b, float alpha) {
  float* style = kx_kova_KOVA_DrawStyle.begin();
  style[kStyleRed] = Clamp(r, 0, 255);
  style[kStyleRed + 1] = Clamp(g, 0, 255);
  style[kStyleRed + 2] = Clamp(b, 0, 255);
  if (alpha != -100) style[kStyleAlpha] = Clamp(alpha, 0, 1);
}

void kx_kova_Alpha(float alpha) { kx_kova_KOVA_DrawStyle[kStyleAlpha] = Clamp(alpha, 0, 1); }

void kx_kova_SetSize(float sx, float sy) {
  kx_kova_KOVA_DrawStyle[kStyleScaleX] = sx;
  kx_kova_KOVA_DrawStyle[kStyleScaleY] = sy == kNotGiven ? sx : sy;
}

void kx_kova_SetRot(float degrees) { kx_kova_KOVA_DrawStyle[kStyleRotation] = degrees; }

void kx_kova_SetSkew(float a, float b) {
  kx_kova_KOVA_DrawStyle[kStyleSkewA] = a;
  kx_kova_KOVA_DrawStyle[kStyleSkewB] = b;
  Append(kKindSkew);
}

void kx_kova_Ink(int type, float brightness) {
  // Red, green, blue factors of palette types 1..9; anything else is grey.
  static constexpr float kPalette[10][3] = {
      {0.3f, 0.3f, 0.3f}, {1, 0.1f, 0.1f}, {1, 0.5f, 0.1f}, {1, 1, 0.1f},    {0.1f, 1, 0.1f},
      {0.1f, 1, 1},       {0.1f, 0.1f, 1}, {0.5f, 0.1f, 1}, {1, 0.1f, 0.5f}, {1, 1, 1}};
  const float* factors = kPalette[type >= 1 && type <= 9 ? type : 0];
  for (int i = 0; i < 3; ++i) {
    kx_kova_KOVA_DrawStyle[kStyleRed + i] = Clamp(brightness * factors[i] * 255, 0, 255);
  }
}

namespace {
// Writes the colour wheel's red, green and blue into style slots first..first+2.
void WheelColour(int first, float angle, float spread, float brightness) {
  for (int i = 0; i < 3; ++i) {
    const float wave = CosDeg(angle + 120.f * i) * spread * 0.5f + 0.5f + (brightness - 1);
    kx_kova_KOVA_DrawStyle[first + i] = Clamp(wave * 255, 0, 255);
  }
}
}  // namespace

void kx_kova_InkRot(float angle, float spread, float brightness) {
  WheelColour(kStyleRed, angle, spread, brightness);
}

void kx_kova_BGRot(float angle, float spread, float brightness) {
  WheelColour(kStyleBgAimRed, angle, spread, brightness);
  kx_kova_KOVA_DrawStyle[kStyleBgAlpha] = 1;
}

void kx_kova_SetCLSCol(int r, int g, int b, float alpha) {
  const int rgb[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    kx_kova_KOVA_DrawStyle[kStyleBgAimRed + i] = static_cast<float>(std::clamp(rgb[i], 0, 255));
  }
  kx_kova_KOVA_DrawStyle[kStyleBgAlpha] = Clamp(alpha, 0, 1);
}

// [SECTION] Appending

void kx_kova_DrawImg(int slot, float x, float y, int frame) {
  if (slot < 1 || slot > kLastDrawableSlot) return;
  // A slot not loaded yet has no frame count; every frame is then frame 0.
  const int frames = std::max(kx_kova_KOVA_ImgD[slot], 1);
  float* e = Append(kKindImage);
  if (!e) return;
  e[kEntrySlot] = static_cast<float>(slot);
  e[kEntryParam] = x;
  e[kEntryParam + 1] = y;
  e[kEntryParam + 2] = static_cast<float>(frame >= 0 && frame < frames ? frame : frame % frames);
}

void kx_kova_Rect(float x, float y, float w, float h, float alignX, float alignY) {
  float* e = Append(kKindRect);
  if (!e) return;
  e[kEntryParam] = x - w * alignX * 0.5f;
  e[kEntryParam + 1] = y - h * alignY * 0.5f;
  e[kEntryParam + 2] = w;
  e[kEntryParam + 3] = h;
}

void kx_kova_Line(float x1, float y1, float x2, float y2) {
  float* e = Append(kKindLine);
  if (!e) return;
  e[kEntryParam] = x1;
  e[kEntryParam + 1] = y1;
  e[kEntryParam + 2] = x2;
  e[kEntryParam + 3] = y2;
}

void kx_kova_Triangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  float* e = Append(kKindTriangle);
  if (!e) return;
  const float corners[6] = {x1, y1, x2, y2, x3, y3};
  std::memcpy(e + kEntryParam, corners, sizeof corners);
}

// [SECTION] Text helpers

String kx_kova_rstr(String s, int n, String pad) {
  String padded = s;
  for (int i = 0; i < 24; ++i) padded = pad + padded;
  const int keep = std::clamp(n, 0, padded.Length());
  return padded.Slice(padded.Length() - keep);
}

// [SECTION] Publishing

void kx_kova_Buffer() {
  kx_kova_DoParticles();  // last of all but the debug line, so particles lie on top
  if (kx_kova_KOVA_DebugMode == 1) {
    kx_kova_ResetDraw();
    kx_kova_SetSize(0.5f, 0.5f);
    if (kx_kova_KOVA_Font != 0) {
      const float* data = kx_kova_KOVA_Data.begin();
      const String line = String("Update ") + String(int(data[kDataUpdateRate])) +
                          String(" - Render ") + String(int(data[kDataRenderRate])) + String(" (") +
                          String(int(data[kDataReplayed])) + String(" sprites)");
      kx_kova_Text(16, float(kx_kova_jscrh - 32), line, 0, 0, 0, 0);
    }
  }
  if (kx_kova_Sprtup >= kPublishMinimum) {
    // The list built becomes the published one, and the old published list the next one to
    // build: the two swap places instead of copying.
    const Array<float> built = kx_kova_KOVA_Draw;
    kx_kova_KOVA_Draw = kx_kova_KOVA_Buffer;
    kx_kova_KOVA_Buffer = built;
    kx_kova_Bufferup = kx_kova_Sprtup;
    kx_kova_Sprtup = 0;
  }
}

// [SECTION] Rendering

namespace {

// The corners of a triangle entry as the device takes them; made once.
gc_global<Array<float>> triangleCorners;

// The part of a width x height window the virtual screen fills: all of it, unless the window
// is more than twice as wide as high (or high as wide); then the middle of it, in the bounding
// shape, and the rest are bars. Sizes in window pixels.
struct Picture {
  int x, y, width, height;
  bool whole;
};
Picture Fit(int width, int height) {
  const int w = std::min(width, kShapeBound * height), h = std::min(height, kShapeBound * width);
  return {(width - w) / 2, (height - h) / 2, w, h, w == width && h == height};
}

// Draws the background in window pixels: over the whole window (and a margin), or, with bars,
// black over the window and the background over the picture alone.
void ClearScreen(int width, int height, const Picture& picture) {
  const float* style = kx_kova_KOVA_DrawStyle.begin();
  if (!picture.whole) {
    kx_graphics_SetColor(0, 0, 0);
    kx_graphics_SetAlpha(1);
    kx_graphics_DrawRect(-128, -128, float(width + 256), float(height + 256));
  }
  if (kx_kova_KOVA_Paused == 1) {
    kx_graphics_SetColor(0, 0, 0);
    kx_graphics_SetAlpha(1);
  } else {
    kx_graphics_SetColor(style[kStyleBgRed], style[kStyleBgRed + 1], style[kStyleBgRed + 2]);
    kx_graphics_SetAlpha(style[kStyleBgAlpha]);
  }
  if (picture.whole) {
    kx_graphics_DrawRect(-128, -128, float(width + 256), float(height + 256));
  } else {
    kx_graphics_DrawRect(float(picture.x), float(picture.y), float(picture.width),
                         float(picture.height));
  }
}

// The whole frame number of an image entry; one that cannot be a frame (below 0, beyond any
// image, not a number) becomes -1, which draws nothing.
int FrameNumber(float value) { return value >= 0 && value < 1e9f ? static_cast<int>(value) : -1; }

void Replay(gxtkGraphics* device, int entries) {
  c_GraphicsContext* context = kx_graphics_context;
  const float* list = kx_kova_KOVA_Buffer.begin();
  // Colour and alpha as last set; consecutive entries mostly share them. Nothing but these
  // calls changes them during the replay.
  float alpha = -1, red = -1, green = -1, blue = -1;
  for (int k = 0; k < entries; ++k) {
    const float* e = list + k * kEntryFloats;
    if (e[kEntryAlpha] != alpha) {
      alpha = e[kEntryAlpha];
      kx_graphics_SetAlpha(alpha);
    }
    if (e[kEntryRed] != red || e[kEntryGreen] != green || e[kEntryBlue] != blue) {
      red = e[kEntryRed];
      green = e[kEntryGreen];
      blue = e[kEntryBlue];
      kx_graphics_SetColor(red, green, blue);
    }
    const float* p = e + kEntryParam;
    switch (static_cast<int>(e[kEntryKind])) {
      case kKindImage: {
        const float slotValue = e[kEntrySlot];
        if (!(slotValue >= 0 && slotValue < kImageSlots)) break;
        const int slot = static_cast<int>(slotValue);
        if (c_Image* image = kx_kova_KOVA_Img[slot]) {
          kx_graphics_DrawImage2(image, p[0], p[1], e[kEntryRotation], e[kEntryScaleX],
                                 e[kEntryScaleY], FrameNumber(p[2]));
        }
        break;
      }
      case kKindRect:
        context->p_Validate();
        device->DrawRect(p[0], p[1], p[2], p[3]);
        break;
      case kKindOval:
        context->p_Validate();
        device->DrawOval(p[0], p[1], p[2], p[3]);
        break;
      case kKindTriangle: {
        Array<float>& corners = triangleCorners;
        std::memcpy(corners.begin(), p, 6 * sizeof(float));
        context->p_Validate();
        device->DrawPoly(corners);
        break;
      }
      case kKindLine:
        kx_graphics_DrawLine(p[0], p[1], p[2], p[3]);
        break;
      case kKindSkew: {
        const float scale = kx_kova_KOVA_Scale;
        kx_graphics_SetMatrix(scale, e[kEntrySkewB], e[kEntrySkewA], scale, float(kx_kova_PictureX),
                              float(kx_kova_PictureY));
        break;
      }
      case kKindBlend:
        kx_graphics_SetBlend(kBlendAlpha);
        if (p[0] == 3) kx_graphics_SetBlend(kBlendAdditive);
        break;
      default:
        break;
    }
  }
}

// Clears the window, fits the picture into it and replays the published draw list there.
void DrawPicture(gxtkGraphics* device, int width, int height, const Picture& picture, float scale) {
  ClearScreen(width, height, picture);
  // Nothing reaches the bars: what is drawn beyond the virtual screen is cut at its edges.
  if (!picture.whole) {
    kx_graphics_SetScissor(float(picture.x), float(picture.y), float(picture.width),
                           float(picture.height));
  }

  // The "Overscan" option shrinks the picture by 2o/101 and moves it in by 10o units.
  const int overscan = std::clamp(kx_kova_KOVA_Set[kSetOverscan], 0, 10);
  const float s = scale * (1 - 2.f * float(overscan) / 101.f);
  kx_graphics_SetMatrix(s, 0, 0, s, float(picture.x), float(picture.y));
  kx_graphics_Transform(1, 0, 0, 1, 10.f * float(overscan),
                        10.f * float(overscan) * float(picture.height) / float(picture.width));
  kx_graphics_SetBlend(kBlendAlpha);
  if (triangleCorners.Length() == 0) triangleCorners = Array<float>(6);
  Replay(device, kx_kova_Bufferup);
}

}  // namespace

bool kx_kova_RenderDraws = true;

void kx_kova_RenderWorld() {
  kx_kova_KOVA_Orientation = kx_kova_jscrh > kx_kova_jscrw ? 1 : 0;
  int* frames = kx_kova_KOVA_ImgD.begin();
  for (int slot = 0; slot <= kLastDrawableSlot; ++slot) frames[slot] = std::max(frames[slot], 1);
  kx_kova_Bufferup = std::min(kx_kova_Bufferup, kMaxReplayed);
  KovaCountFrame(kDataRendersTotal, kDataRendersSince, kDataRenderMark, kDataRenderRate);

  const int width = kx_app__devWidth, height = kx_app__devHeight;
  kx_kova_RealW = kx_kova_WRealW = width;
  kx_kova_RealH = kx_kova_WRealH = height;
  gxtkGraphics* device = kx_graphics_renderDevice;
  // A window with no area (minimised) has nothing to fit and nothing to show.
  if (width > 0 && height > 0 && device) {
    const Picture picture = Fit(width, height);
    const float scale =
        float(std::max(picture.width, picture.height)) / float(kx_kova_KOVA_TargetSize);
    kx_kova_KOVA_Scale = scale;
    kx_kova_jscrw = static_cast<int>(float(picture.width) / scale);
    kx_kova_jscrh = static_cast<int>(float(picture.height) / scale);
    kx_kova_PictureX = picture.x;
    kx_kova_PictureY = picture.y;
    if (kx_kova_RenderDraws) DrawPicture(device, width, height, picture, scale);
  }
  kx_kova_ResetDraw();
  kx_kova_KOVA_Data[kDataReplayed] = float(kx_kova_Bufferup);

  kx_kova_KOVA_ScrollX = (kx_kova_scrx - kx_kova_aimx) / kx_kova_KOVA_ScrollSpeedX;
  kx_kova_scrx -= kx_kova_KOVA_ScrollX;
  kx_kova_KOVA_ScrollY = (kx_kova_scry - kx_kova_aimy) / kx_kova_KOVA_ScrollSpeedY;
  kx_kova_scry -= kx_kova_KOVA_ScrollY;
}
