// Lettering from a TrueType font: the framework's 128-cell bitmap font with its controller and
// key icons, the drawing module's small default font, and large text for logos.
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/contentgen/assets.h"
#include "kova/font_kern.h"

namespace cg {

namespace {

const stbtt_fontinfo* Info(const Font& f) { return static_cast<const stbtt_fontinfo*>(f.info()); }

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

bool Font::Load(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  if (data.size() < 12) return false;
  int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
  if (offset < 0) return false;
  ttf_ = std::move(data);
  info_.assign(sizeof(stbtt_fontinfo), 0);
  auto* info = reinterpret_cast<stbtt_fontinfo*>(info_.data());
  if (!stbtt_InitFont(info, ttf_.data(), offset)) {
    info_.clear();
    return false;
  }
  return true;
}

float Font::CapHeightUnits() const {
  int x0, y0, x1, y1;
  if (!stbtt_GetCodepointBox(Info(*this), 'H', &x0, &y0, &x1, &y1)) return 1;
  return static_cast<float>(y1);
}

Font::GlyphInk Font::Glyph(int codepoint, float cap_height, float x_scale) const {
  float sy = cap_height / CapHeightUnits(), sx = sy * x_scale;
  int x0, y0, x1, y1;
  stbtt_GetCodepointBitmapBox(Info(*this), codepoint, sx, sy, &x0, &y0, &x1, &y1);
  GlyphInk g;
  int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return g;
  std::vector<unsigned char> cover(static_cast<size_t>(w) * h);
  stbtt_MakeCodepointBitmap(Info(*this), cover.data(), w, h, w, sx, sy, codepoint);
  g.ink = Canvas(w, h);
  g.top = y0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float a = cover[static_cast<size_t>(y) * w + x] / 255.0f;
      float* p = g.ink.At(x, y);
      p[0] = p[1] = p[2] = p[3] = a;
    }
  return g;
}

Canvas Font::Render(const std::string& text, float cap_height, float x_scale, float skew,
                    const Paint& paint, int pad) const {
  const stbtt_fontinfo* info = Info(*this);
  float sy = cap_height / CapHeightUnits(), sx = sy * x_scale;
  int ascent, descent, gap;
  stbtt_GetFontVMetrics(info, &ascent, &descent, &gap);
  int baseline = pad + static_cast<int>(std::ceil(ascent * sy));
  int height = baseline + static_cast<int>(std::ceil(-descent * sy)) + pad;
  float pen = 0;
  auto code = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(text[i])); };
  for (size_t i = 0; i < text.size(); ++i) {
    int adv, lsb;
    stbtt_GetCodepointHMetrics(info, code(i), &adv, &lsb);
    pen += adv * sx;
    if (i + 1 < text.size()) pen += stbtt_GetCodepointKernAdvance(info, code(i), code(i + 1)) * sx;
  }
  int slant = static_cast<int>(std::ceil(std::fabs(skew) * height));
  int width = static_cast<int>(std::ceil(pen)) + 2 * pad + slant;
  std::vector<float> cover(static_cast<size_t>(width) * height, 0.0f);
  pen = static_cast<float>(pad);
  for (size_t i = 0; i < text.size(); ++i) {
    int cp = code(i);
    int x0, y0, x1, y1;
    float shift = pen - std::floor(pen);
    stbtt_GetCodepointBitmapBoxSubpixel(info, cp, sx, sy, shift, 0, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
      std::vector<unsigned char> g(static_cast<size_t>(w) * h);
      stbtt_MakeCodepointBitmapSubpixel(info, g.data(), w, h, w, sx, sy, shift, 0, cp);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int ox = static_cast<int>(std::floor(pen)) + x0 + x, oy = baseline + y0 + y;
          if (ox < 0 || oy < 0 || ox >= width || oy >= height) continue;
          float& c = cover[static_cast<size_t>(oy) * width + ox];
          c = std::min(1.0f, c + g[static_cast<size_t>(y) * w + x] / 255.0f);
        }
    }
    int adv, lsb;
    stbtt_GetCodepointHMetrics(info, cp, &adv, &lsb);
    pen += adv * sx;
    if (i + 1 < text.size()) pen += stbtt_GetCodepointKernAdvance(info, cp, code(i + 1)) * sx;
  }
  // Slant: each row moves right by `skew` pixels per pixel above the baseline.
  Canvas out(width, height);
  for (int y = 0; y < height; ++y) {
    float shift = skew * (baseline - y) + (skew < 0 ? slant : 0);
    for (int x = 0; x < width; ++x) {
      float src = x - shift;
      int i0 = static_cast<int>(std::floor(src));
      float t = src - i0;
      auto at = [&](int i) {
        return (i >= 0 && i < width) ? cover[static_cast<size_t>(y) * width + i] : 0.0f;
      };
      float a = at(i0) * (1 - t) + at(i0 + 1) * t;
      if (a <= 0) continue;
      Rgba c = paint(x + 0.5f, y + 0.5f);
      float* p = out.At(x, y);
      p[0] = c.r * a * c.a;
      p[1] = c.g * a * c.a;
      p[2] = c.b * a * c.a;
      p[3] = a * c.a;
    }
  }
  return out;
}

namespace {

// The bitmap font's cell: 64 x 64, glyph baseline and cap height chosen so lines of text are
// about 40 units tall and sit centred on the cell's middle (the layout treats text as 44 high).
constexpr int kCell = 64;
constexpr int kBaseline = 44;
constexpr float kCapHeight = 27;
constexpr float kSqueeze = 0.66f;  // the advance table is narrow: 22 units for most letters

// The layout draws a glyph centred on the pen and then moves the pen by the glyph's advance,
// so a glyph's own room is the advance-wide box that starts 11 units left of the cell centre.
constexpr int kBoxLeft = kCell / 2 - 11;

// A glyph squeezed further, when it must, until its ink is at most `room` pixels wide.
Font::GlyphInk FittedGlyph(const Font& font, int c, float cap_height, float x_scale, int room) {
  Font::GlyphInk g = font.Glyph(c, cap_height, x_scale);
  for (int tries = 0; tries < 8 && g.ink.width() > room; ++tries) {
    x_scale *= 0.97f * room / g.ink.width();
    g = font.Glyph(c, cap_height, x_scale);
  }
  return g;
}

void DrawGlyphCell(View cell, const Font& font, int c) {
  Font::GlyphInk g = FittedGlyph(font, c, kCapHeight, kSqueeze, KovaFontAdvance(c) - 2);
  if (g.ink.width() == 0) return;
  Canvas layer(kCell, kCell);
  int x = kBoxLeft + (KovaFontAdvance(c) - g.ink.width()) / 2;
  layer.Draw(g.ink, x, kBaseline + g.top);
  // A cool top-to-bottom sheen that stays close to white, so tints keep their colour.
  for (int y = 0; y < kCell; ++y)
    for (int i = 0; i < kCell; ++i) {
      float* p = layer.At(i, y);
      float k = 1 - 0.16f * Clamp01((y - 16) / 30.0f);
      p[0] *= k;
      p[1] *= k * 0.99f;
    }
  Outline(layer, 2.2f, Hex(0x0c0820));
  cell.canvas().Draw(layer, cell.x0(), cell.y0());
}

// Keyboard keycap, round face button, shoulder pill and direction pad, drawn around (32, 32)
// for the icon cells of the font.
enum class Cap { kRound, kPill, kKey, kWideKey, kPad };

void DrawButtonIcon(View cell, const Font& font, Cap cap, int letter, Rgba face, int dir) {
  Canvas layer(kCell, kCell);
  View v(layer);
  Rgba dark = Scaled(face, 0.45f), light = Mix(face, Hex(0xffffff), 0.5f);
  switch (cap) {
    case Cap::kRound:
      v.Fill(Circle(32, 34, 17), dark);
      v.Fill(Circle(32, 31, 17), Linear(0, 16, light, 0, 46, face));
      break;
    case Cap::kPill:
      v.Fill(Box(32, 34, 22, 12, 12), dark);
      v.Fill(Box(32, 31, 22, 12, 12), Linear(0, 19, light, 0, 43, face));
      break;
    case Cap::kKey:
    case Cap::kWideKey: {
      float hw = cap == Cap::kKey ? 17 : 24;
      v.Fill(Box(32, 33, hw, 17, 5), Hex(0x5a6478));
      v.Fill(Box(32, 30, hw - 3, 14, 4), Linear(0, 16, Hex(0xffffff), 0, 44, Hex(0xc8d0e0)));
      break;
    }
    case Cap::kPad: {
      Sdf cross = Union(Box(32, 32, 8, 22, 3), Box(32, 32, 22, 8, 3));
      v.Fill(Grow(cross, 1.5f), Hex(0x3a4258));
      v.Fill(cross, Hex(0x9aa4bc));
      const float dx[4] = {0, 0, -14, 14}, dy[4] = {-14, 14, 0, 0};
      v.Fill(Box(32 + dx[dir], 32 + dy[dir], 7, 7, 2), Hex(0xffffff));
      break;
    }
  }
  if (letter) {
    bool on_key = cap == Cap::kKey || cap == Cap::kWideKey;
    Font::GlyphInk g = font.Glyph(letter, 15, 0.9f);
    Rgba ink = on_key ? Hex(0x1c2236) : Hex(0xffffff);
    for (int y = 0; y < g.ink.height(); ++y)
      for (int x = 0; x < g.ink.width(); ++x) {
        float* p = g.ink.At(x, y);
        float a = p[3];
        p[0] = ink.r * a;
        p[1] = ink.g * a;
        p[2] = ink.b * a;
      }
    if (!on_key) Outline(g.ink, 1.2f, Scaled(face, 0.35f));
    layer.Draw(g.ink, 32 - g.ink.width() / 2, (on_key ? 30 : 31) - g.ink.height() / 2);
  }
  Outline(layer, 1.5f, Hex(0x0c0820));
  cell.canvas().Draw(layer, cell.x0(), cell.y0());
}

}  // namespace

Sheet MakeBitmapFont(const Font& font) {
  Sheet sheet(kCell, kCell, 128, 16);
  for (int c = 33; c <= 126; ++c) DrawGlyphCell(sheet.Cell(c - 32), font, c);
  // Icons of the escape character: frames 96..108 the pointer/generic forms of the buttons
  // J K L I U O Q E F W S A D, 109..110 their blank blink forms; 16 frames on, the keyboard
  // and joypad forms.
  const char* keys = "JKLIUOQEFWSAD";
  const Rgba face[4] = {Hex(0x3ccf6e), Hex(0xe8434f), Hex(0x3a8df0), Hex(0xf2c43a)};
  for (int i = 0; i < 13; ++i) {
    int letter = keys[i];
    View generic = sheet.Cell(96 + i), keyboard = sheet.Cell(112 + i);
    if (i < 4)
      DrawButtonIcon(generic, font, Cap::kRound, letter, face[i], 0);
    else if (i < 6)
      DrawButtonIcon(generic, font, Cap::kPill, letter, Hex(0x8a94b0), 0);
    else if (i < 9)
      DrawButtonIcon(generic, font, Cap::kRound, letter, Hex(0x8a94b0), 0);
    else
      DrawButtonIcon(generic, font, Cap::kPad, 0, {}, i - 9);  // W S A D: up down left right
    DrawButtonIcon(keyboard, font, Cap::kKey, letter, {}, 0);
  }
  DrawButtonIcon(sheet.Cell(109), font, Cap::kRound, 0, Hex(0x5a6478), 0);
  DrawButtonIcon(sheet.Cell(110), font, Cap::kPill, 0, Hex(0x5a6478), 0);
  DrawButtonIcon(sheet.Cell(125), font, Cap::kKey, 0, {}, 0);
  DrawButtonIcon(sheet.Cell(126), font, Cap::kWideKey, 0, {}, 0);
  return sheet;
}

Canvas MakeDefaultFont(const Font& font) {
  // 96 cells side by side, 12 x 18 with a clear 1-pixel column at each side.
  const int kW = 12, kH = 18;
  Canvas out(kW * 96, kH);
  for (int c = 33; c < 127; ++c) {
    Font::GlyphInk g = FittedGlyph(font, c, 10, 0.85f, kW - 2);
    if (g.ink.width() == 0) continue;
    int x = (c - 32) * kW + 1 + (kW - 2 - g.ink.width()) / 2;
    out.Draw(g.ink, x, 14 + g.top);
  }
  return out;
}

}  // namespace cg
