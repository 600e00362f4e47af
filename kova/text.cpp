// Bitmap text layout.
#include "kova/text.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "kova/angles.h"
#include "kova/draw.h"
#include "kova/font_kern.h"

namespace {

constexpr int kIconEscape = 172;         // "¬": the next character names a button icon
constexpr int kWideFontSlot = 65;        // a font in this slot is monospaced at 64 pixels
constexpr int kLastKernCode = 141;       // codes above this (and below 32) have no table entry
constexpr int kBlinkPeriodMs = 500;      // icons blink with this period
constexpr int kBlinkMs = 200;            // the blink frame shows for this part of each period
constexpr int kKeyboardIconOffset = 16;  // keyboard / joypad forms follow the pointer forms

int Kern(int code) {
  return code >= kFontKernFirst && code <= kLastKernCode ? kx_kova_KOVA_FontKern[code - 32] : 0;
}

// The font frame of the icon named by `code` after the escape.
int IconFrame(int code) {
  struct Icon {
    char code;
    int frame, blink;  // blink 0: the icon does not blink
  };
  static constexpr Icon kIcons[] = {
      {'J', 96, 109},  {'K', 97, 109},  {'L', 98, 109},  {'I', 99, 109}, {'U', 100, 110},
      {'O', 101, 110}, {'Q', 102, 0},   {'E', 103, 0},   {'F', 104, 0},  {'W', 105, 104},
      {'S', 106, 104}, {'A', 107, 104}, {'D', 108, 104},
  };
  int frame = code, blink = 0;
  for (const Icon& icon : kIcons) {
    if (icon.code == code) {
      frame = icon.frame;
      blink = icon.blink;
      break;
    }
  }
  if (kx_kova_KeyPadMouse == 1) {
    if (blink != 0 && kx_app_Millisecs() % kBlinkPeriodMs < kBlinkMs) frame = blink;
  } else if (kx_kova_KeyPadMouse == 0) {
    frame += kKeyboardIconOffset;
  }
  return frame;
}

}  // namespace

float KovaTextWidth(const String& text, float scaleX) {
  // The laid-out string is a space followed by the text; every character but the last counts,
  // an icon escape counting 30 for itself and its letter.
  const int n = text.Length() + 1;
  float width = 0;
  for (int i = 0; i <= n - 2; ++i) {
    const int c = i == 0 ? int(' ') : text[i - 1];
    float advance = kx_kova_KOVA_Font == kWideFontSlot ? 64.f : float(Kern(c));
    if (c == kIconEscape) {
      advance = 30;
      ++i;
    }
    width = std::trunc(width + advance * scaleX);
  }
  return width;
}

// Laid out at scale s, the pen ends the full width s * S from the text's start, which lies
// a * T / 2 before the point; T, the width aligned by, is s * S less up to a unit a character
// for its rounding. A glyph's ink starts up to kInkBefore * s before its pen and the last one's
// ends at most kInkBeyond * s past it; the first glyph stands a space (24) after the start.
constexpr float kInkBefore = 12, kInkBeyond = 16, kLeadingSpace = 24;

float KovaTextFitScale(const String& text, float alignX, float before, float after, float most) {
  const float full = KovaTextWidth(text, 1);
  const float rounding = static_cast<float>(text.Length()) * alignX / 2;
  float fits = (after - rounding) / (full * (1 - alignX / 2) + kInkBeyond);
  const float startsBefore = full * alignX / 2 - (kLeadingSpace - kInkBefore);
  if (startsBefore > 0) fits = std::min(fits, before / startsBefore);
  return std::clamp(fits, 0.0f, most);
}

void KovaTextInk(const String& text, float x, float scale, float alignX, float* left,
                 float* right) {
  const float full = KovaTextWidth(text, 1) * scale;
  const float start = x - alignX * full / 2;
  *left = start + (kLeadingSpace - kInkBefore) * scale;
  *right = start + static_cast<float>(text.Length()) * alignX / 2 + full + kInkBeyond * scale;
}

int kx_kova_Text(float x, float y, String text, float alignX, float alignY, float wavePhase,
                 float waveAmp) {
  const int font = kx_kova_KOVA_Font;
  if (font == 0) return 0;
  const float* style = kx_kova_KOVA_DrawStyle.begin();
  const float sx = style[kStyleScaleX], sy = style[kStyleScaleY];
  const float rot = std::trunc(style[kStyleRotation]);
  // The laid-out string is a space followed by the text; at(i) reads it without building it.
  const int n = text.Length() + 1;
  auto at = [&text](int i) { return i == 0 ? int(' ') : text[i - 1]; };
  const float width = KovaTextWidth(text, sx);

  const float x1 = x + width * SinDeg(-90 - rot) * 0.5f * alignX;
  const float y1 = y - width * CosDeg(-90 - rot) * 0.5f * alignX;
  const float h = 0.5f * (alignY - 1);
  const float x0 = x1 + h * 44 * sx * SinDeg(-rot);
  const float y0 = y1 - 44 * sy * CosDeg(-rot) * h;

  const float stepX = SinDeg(90 - rot), stepY = CosDeg(90 - rot);
  const float lineX = SinDeg(180 - rot), lineY = CosDeg(180 - rot);
  const float margin = 128.f + float(kx_kova_overscan);
  const float right = float(kx_kova_jscrw) + margin, bottom = float(kx_kova_jscrh) + margin;
  float penX = x0, penY = y0;
  int lines = 0;
  int i = 0;
  while (i < n) {
    const int c = at(i);
    int k = c >= kFontKernFirst && c <= kLastKernCode ? Kern(c) - 28 : 0;
    if (font == kWideFontSlot) k = 32;
    int frame = c - 32;
    if (c == kIconEscape) {
      if (++i >= n) break;  // an escape at the very end names nothing
      frame = IconFrame(at(i));
      k = 28;
    }
    if (at(i) == '\\' && i + 1 < n && at(i + 1) == 'n') {
      ++lines;
      i += 2;
      penX = x0 + lineX * float(lines) * float(k + 28) * sy + float(k + 44) * sx * stepX;
      penY = y0 - lineY * float(k + 44) * sy * float(lines);
      continue;
    }
    ++i;
    if (frame >= 1 && frame <= 127 && penX > -margin && penY > -margin && penX < right &&
        penY < bottom) {
      const float glyphY = waveAmp > 0 ? penY + waveAmp * SinDeg(penX * 0.5f + wavePhase) : penY;
      kx_kova_DrawImg(font, penX, glyphY, frame);
    }
    if (c == 0) continue;
    penX += float(k + 28) * sx * stepX;
    penY -= float(k + 21) * sx * stepY;
  }
  return static_cast<int>(penX);
}
