// A small anti-aliased rasteriser for the content generator: float RGBA canvases, shapes given
// as signed distance functions, gradients, blur-based glow and compositing. Everything is
// deterministic (no time, no global state), so the same calls give the same pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cg {

// A straight (not premultiplied) colour, each channel 0..1.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

// Hex colour 0xRRGGBB with an alpha.
Rgba Hex(uint32_t rgb, float a = 1);
Rgba Mix(Rgba x, Rgba y, float t);
Rgba WithAlpha(Rgba c, float a);
Rgba Scaled(Rgba c, float k);  // brightness times k, alpha kept

// Signed distance in pixels from a point to a shape: negative inside, positive outside, with
// the box outside which the shape is known to be empty (so fills skip the rest of the view).
struct Sdf {
  std::function<float(float x, float y)> f;
  float x0 = -1e9f, y0 = -1e9f, x1 = 1e9f, y1 = 1e9f;
  float operator()(float x, float y) const { return f(x, y); }
};
// Colour of a shape at a point (for gradients and textures).
using Paint = std::function<Rgba(float x, float y)>;

// Basic shapes (coordinates in pixels of whatever view they are drawn into).
Sdf Circle(float cx, float cy, float r);
Sdf Ring(float cx, float cy, float r, float thickness);
Sdf Ellipse(float cx, float cy, float rx, float ry);
// Box with half sizes hw, hh, corner radius, rotated by `deg` clockwise in image space.
Sdf Box(float cx, float cy, float hw, float hh, float radius = 0, float deg = 0);
Sdf Capsule(float x1, float y1, float x2, float y2, float r);
Sdf Polygon(std::vector<float> xy);  // x0, y0, x1, y1, ... any winding
// A regular star or polygon: `points` tips, outer and inner radius, rotated by `deg`.
Sdf Star(float cx, float cy, int points, float outer, float inner, float deg = 0);
// Arc of a ring from angle a0 to a1 (degrees, 0 = up, clockwise), with round ends.
Sdf Arc(float cx, float cy, float r, float a0, float a1, float thickness);

Sdf Union(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);
Sdf Intersect(Sdf a, Sdf b);
Sdf Grow(Sdf a, float by);  // positive grows the shape, negative shrinks
Sdf Translated(Sdf a, float dx, float dy);

Paint Solid(Rgba c);
Paint Linear(float x0, float y0, Rgba c0, float x1, float y1, Rgba c1);
Paint Radial(float cx, float cy, float r, Rgba inner, Rgba outer);

// Deterministic hash noise in 0..1 and fractal value noise built from it.
float Hash2(int x, int y, uint32_t seed);
float ValueNoise(float x, float y, uint32_t seed);
float Fbm(float x, float y, int octaves, uint32_t seed);

// A small seeded generator (xorshift) for placing things; never seeded from the clock.
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed ? seed : 0x9e3779b9u) {}
  uint32_t Next();
  float Uniform();  // 0..1
  float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }

 private:
  uint32_t s_;
};

// Float RGBA pixels, premultiplied while drawing; converted to straight alpha on output.
class Canvas {
 public:
  Canvas() = default;
  Canvas(int w, int h);
  int width() const { return w_; }
  int height() const { return h_; }
  float* At(int x, int y) { return &px_[(static_cast<size_t>(y) * w_ + x) * 4]; }
  const float* At(int x, int y) const { return &px_[(static_cast<size_t>(y) * w_ + x) * 4]; }

  // Straight 8-bit RGBA, rows top to bottom.
  std::vector<uint8_t> ToRgba8() const;
  // Copies `src` (whole) over this canvas at (x, y) with source-over compositing.
  void Draw(const Canvas& src, int x, int y, float opacity = 1);
  // Same, additive (for glows).
  void Add(const Canvas& src, int x, int y, float opacity = 1);
  void Clear();

 private:
  // Runs op(source pixel, destination pixel) over the overlap of src placed at (x, y).
  template <typename Op>
  void Combine(const Canvas& src, int x, int y, Op op);
  int w_ = 0, h_ = 0;
  std::vector<float> px_;
};

// A rectangle of a canvas with its own origin: sheet frames are drawn through views so frame
// code uses cell-local coordinates and never paints into a neighbouring cell.
class View {
 public:
  View(Canvas& c) : c_(&c), x0_(0), y0_(0), w_(c.width()), h_(c.height()) {}
  View(Canvas& c, int x, int y, int w, int h) : c_(&c), x0_(x), y0_(y), w_(w), h_(h) {}
  int width() const { return w_; }
  int height() const { return h_; }

  // Source-over fill of a shape; `feather` widens the anti-aliased edge (soft shapes).
  void Fill(const Sdf& shape, const Paint& paint, float feather = 1);
  void Fill(const Sdf& shape, Rgba c, float feather = 1) { Fill(shape, Solid(c), feather); }
  // Per-pixel painter over the whole view (backgrounds, textures); paint gives straight RGBA.
  void Shade(const Paint& paint);
  // Multiplies the existing alpha (and colour) by a mask in 0..1.
  void MaskBy(const std::function<float(float x, float y)>& mask);

  Canvas& canvas() { return *c_; }
  int x0() const { return x0_; }
  int y0() const { return y0_; }

 private:
  void Blend(int x, int y, Rgba c, float cover);
  Canvas* c_;
  int x0_, y0_, w_, h_;
};

// The canvas turned by `deg` (clockwise on screen) about its centre, bilinear, same size.
Canvas Rotated(const Canvas& src, float deg);
// Gaussian-like blur (three box passes) of a whole canvas, radius in pixels.
Canvas Blurred(const Canvas& src, float radius);
// Draws `layer` onto `dst` at (x, y) with a glow of the given radius and strength under it.
void DrawWithGlow(Canvas& dst, const Canvas& layer, int x, int y, float radius, float strength,
                  Rgba tint);
// Exact Euclidean distance (pixels) from each pixel to the nearest pixel whose alpha is at
// least 0.5 (0 for those pixels themselves).
std::vector<float> DistanceToInk(const Canvas& c);
// Adds an outline of `thickness` pixels in colour `c` behind the ink of the canvas.
void Outline(Canvas& layer, float thickness, Rgba c);

// Writes straight RGBA as PNG. Returns false on failure.
bool WritePng(const std::string& path, const Canvas& c);

}  // namespace cg
