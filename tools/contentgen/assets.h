// What the content generator makes: one function per image sheet and per sound, and the sheet
// layout shared by all of them. The data folder's file names live in main.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/contentgen/canvas.h"

namespace cg {

// An image file cut into equal cells, read row by row and left to right; `columns` cells per
// row, as many rows as the frame count needs.
class Sheet {
 public:
  Sheet(int cell_w, int cell_h, int frames, int columns);
  View Cell(int frame);
  Canvas& canvas() { return canvas_; }
  const Canvas& canvas() const { return canvas_; }
  int cell_w() const { return cell_w_; }
  int cell_h() const { return cell_h_; }
  int frames() const { return frames_; }

 private:
  int cell_w_, cell_h_, frames_, columns_;
  Canvas canvas_;
};

// A TrueType font read from a file, used for the bitmap fonts and for lettering.
class Font {
 public:
  bool Load(const std::string& path);
  // Anti-aliased coverage of `text` with capital letters `cap_height` pixels tall, squeezed
  // horizontally by `x_scale`, slanted by `skew` (x shift per pixel up), in `paint`.
  Canvas Render(const std::string& text, float cap_height, float x_scale, float skew,
                const Paint& paint, int pad) const;
  // One character in white; `top` is the ink's first row relative to the baseline (negative
  // above it). An empty canvas when the font has no ink for it.
  struct GlyphInk {
    Canvas ink;
    int top = 0;
  };
  GlyphInk Glyph(int codepoint, float cap_height, float x_scale) const;
  float CapHeightUnits() const;  // cap height in font units
  const void* info() const { return info_.data(); }

 private:
  std::vector<unsigned char> ttf_;
  std::vector<unsigned char> info_;  // storage for the font's parse state
};

// Draws a frame in its own cell-sized layer, gives it an outline (when `outline` > 0) and a
// glow (when `glow` > 0), then puts it on the cell.
template <typename F>
void Layered(View cell, float outline, Rgba outline_colour, float glow, Rgba glow_tint, F draw) {
  Canvas layer(cell.width(), cell.height());
  draw(View(layer));
  if (outline > 0) Outline(layer, outline, outline_colour);
  Canvas out(cell.width(), cell.height());
  if (glow > 0)
    DrawWithGlow(out, layer, 0, 0, glow, 1.0f, glow_tint);
  else
    out.Draw(layer, 0, 0);
  cell.canvas().Draw(out, cell.x0(), cell.y0());
}

// Drawn game pieces reused by the sheets and the title picture (cell-independent sizes).
void DrawCreature(View v, float cx, float cy, float scale, float phase, bool excited);
void DrawCannon(View v, float cx, float cy, float scale, bool barrel);
void PaintPlanet(View v, float cx, float cy, float radius, uint32_t seed);

// Image sheets.
Sheet MakeGfx();
Sheet MakeMenu();
Canvas MakeLogo(const Font& font);
Canvas MakeFrameworkEmblem(const Font& font);
Sheet MakeParticleShapes();
Sheet MakeDebris();
Sheet MakeSmoke();
Sheet MakeClusters();
Sheet MakeStars();
Sheet MakeButtons();
Sheet MakeIcons(const Font& font);
Sheet MakeCircles();
Sheet MakeOptionIcons(const Font& font);
Canvas MakeScoreboard();
Sheet MakeBitmapFont(const Font& font);
Canvas MakeDefaultFont(const Font& font);
// The program's icon, `size` pixels square.
Canvas MakeIcon(int size);
// The sizes the icon is written at.
inline constexpr int kIconSizes[] = {32, 48, 64, 128, 256};
// The sizes the window's icon is written at into the data folder (host/glfw_game.h reads
// the same ones).
inline constexpr int kWindowIconSizes[] = {32, 48, 64, 128};

// Sounds: mono float samples at kSampleRate, -1..1.
constexpr int kSampleRate = 44100;
std::vector<float> MakeShot();
std::vector<float> MakeImpact();
std::vector<float> MakeKill();
std::vector<float> MakeJingle();
std::vector<float> MakeClick();
std::vector<float> MakeChime();
// The looped in-game music, interleaved stereo, an exact whole number of bars.
std::vector<float> MakeMusic();

bool WriteWav(const std::string& path, const std::vector<float>& mono);

}  // namespace cg
