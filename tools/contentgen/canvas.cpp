// The rasteriser behind every generated image: distance-function shapes with one-pixel
// anti-aliasing, compositing in premultiplied float, blur, distance fields and PNG output.
#include "tools/contentgen/canvas.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cg {

namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Pairs a distance function with the box outside which it is known to be empty; View::Fill loops
// only over that box (widened by the feather), so a box that is too small cuts the shape off.
Sdf Bounded(std::function<float(float, float)> f, float x0, float y0, float x1, float y1) {
  Sdf s;
  s.f = std::move(f);
  s.x0 = x0;
  s.y0 = y0;
  s.x1 = x1;
  s.y1 = y1;
  return s;
}

// Distance from p to segment ab.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  float dx = bx - ax, dy = by - ay;
  float len2 = dx * dx + dy * dy;
  // With a zero-length segment, t stays 0 and the result is the distance to a. Example: p=(3,4),
  // a=(0,0), b=(10,0) gives t=0.3 and closest point (3,0), so the distance is 4.
  float t = len2 > 0 ? Clamp01(((px - ax) * dx + (py - ay) * dy) / len2) : 0;
  float ex = px - ax - t * dx, ey = py - ay - t * dy;
  return std::sqrt(ex * ex + ey * ey);
}

// Degrees to radians (pi / 180). Every angle parameter in this file is in degrees.
constexpr float kDeg = 0.017453292519943295f;

}  // namespace

Rgba Hex(uint32_t rgb, float a) {
  // Each byte becomes a channel in 0..1. Example: 0xff8000 gives r=1, g=128/255 (about 0.502) and
  // b=0.
  return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, a};
}

Rgba Mix(Rgba x, Rgba y, float t) {
  // Plain per-channel interpolation that includes alpha. t is not clamped, so values outside 0..1
  // extrapolate past x or y.
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}

Rgba WithAlpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }
// Each colour channel is clamped after scaling, so k > 1 saturates toward white per channel rather
// than keeping the hue.
Rgba Scaled(Rgba c, float k) { return {Clamp01(c.r * k), Clamp01(c.g * k), Clamp01(c.b * k), c.a}; }

Sdf Circle(float cx, float cy, float r) {
  return Bounded([=](float x, float y) { return std::hypot(x - cx, y - cy) - r; }, cx - r, cy - r,
                 cx + r, cy + r);
}

Sdf Ring(float cx, float cy, float r, float thickness) {
  float h = thickness * 0.5f;
  // The distance to the centre circle minus half the thickness. The bounds grow by h so the band's
  // outer edge is not clipped.
  return Bounded([=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - h; },
                 cx - r - h, cy - r - h, cx + r + h, cy + r + h);
}

Sdf Ellipse(float cx, float cy, float rx, float ry) {
  // Scaled-circle approximation: exact on the axes, good enough for anti-aliasing.
  float m = std::min(rx, ry);
  return Bounded(
      [=](float x, float y) {
        float u = (x - cx) / rx, v = (y - cy) / ry;
        // Along the longer radius the value changes by m/rx per pixel, not 1. Example: rx=10, ry=5
        // gives 0.5 per pixel, so the anti-aliased band on the left and right sides is about two
        // pixels wide.
        return (std::sqrt(u * u + v * v) - 1) * m;
      },
      cx - rx, cy - ry, cx + rx, cy + ry);
}

Sdf Box(float cx, float cy, float hw, float hh, float radius, float deg) {
  // The pixel offset is turned into the box's own frame with c and s. fabs then folds it into one
  // quadrant, so only the corner at (hw, hh) has to be measured.
  float c = std::cos(deg * kDeg), s = std::sin(deg * kDeg);
  float ext = std::hypot(hw, hh);
  return Bounded(
      [=](float x, float y) {
        float dx = x - cx, dy = y - cy;
        float u = std::fabs(dx * c + dy * s), v = std::fabs(-dx * s + dy * c);
        // The half sizes shrink by the corner radius and the radius is subtracted at the end,
        // which rounds the corners. Example: hw=10, hh=5, radius 0 and a point 15 px right of
        // centre give q=(5,-5), so the result is 5+0 = 5.
        float qx = u - (hw - radius), qy = v - (hh - radius);
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
      },
      cx - ext, cy - ext, cx + ext, cy + ext);
}

Sdf Capsule(float x1, float y1, float x2, float y2, float r) {
  return Bounded([=](float x, float y) { return SegmentDistance(x, y, x1, y1, x2, y2) - r; },
                 std::min(x1, x2) - r, std::min(y1, y2) - r, std::max(x1, x2) + r,
                 std::max(y1, y2) + r);
}

Sdf Polygon(std::vector<float> xy) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  // Coordinates are read in pairs. A trailing odd value is ignored here and also by n = size/2
  // below.
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    x0 = std::min(x0, xy[i]);
    x1 = std::max(x1, xy[i]);
    y0 = std::min(y0, xy[i + 1]);
    y1 = std::max(y1, xy[i + 1]);
  }
  return Bounded(
      [p = std::move(xy)](float x, float y) {
        size_t n = p.size() / 2;
        float d = std::numeric_limits<float>::max();
        bool inside = false;
        // j trails i, so the first edge runs from the last vertex to the first and closes the
        // outline. Every edge updates the nearest distance, and the even-odd crossing count sets
        // the sign, so either winding works.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
          float ax = p[2 * j], ay = p[2 * j + 1], bx = p[2 * i], by = p[2 * i + 1];
          d = std::min(d, SegmentDistance(x, y, ax, ay, bx, by));
          // The division is reached only when the edge straddles y, which makes ay differ from by.
          if ((by > y) != (ay > y) && x < (ax - bx) * (y - by) / (ay - by) + bx) inside = !inside;
        }
        return inside ? -d : d;
      },
      x0, y0, x1, y1);
}

Sdf Star(float cx, float cy, int points, float outer, float inner, float deg) {
  std::vector<float> xy;
  // Makes 2*points vertices that alternate between outer and inner radius, each 180/points degrees
  // apart, starting from up and going clockwise. Example: points=5 puts tips at 0, 72, 144, 216
  // and 288 degrees.
  for (int i = 0; i < points * 2; ++i) {
    float r = (i % 2 == 0) ? outer : inner;
    float a = (deg + 180.0f * i / points) * kDeg;
    xy.push_back(cx + r * std::sin(a));
    xy.push_back(cy - r * std::cos(a));
  }
  return Polygon(std::move(xy));
}

Sdf Arc(float cx, float cy, float r, float a0, float a1, float thickness) {
  float h = thickness * 0.5f;
  float ax = cx + r * std::sin(a0 * kDeg), ay = cy - r * std::cos(a0 * kDeg);
  float bx = cx + r * std::sin(a1 * kDeg), by = cy - r * std::cos(a1 * kDeg);
  // The arc is described by its middle angle and half span. The endpoints above are the centres of
  // the round caps.
  float mid = (a0 + a1) * 0.5f, half = (a1 - a0) * 0.5f;
  return Bounded(
      [=](float x, float y) {
        float dx = x - cx, dy = y - cy;
        float ang = std::atan2(dx, -dy) / kDeg;  // 0 = up, clockwise
        // remainder brings the angle difference into -180..180, so a span across up works.
        // Example: a0=-30, a1=30 gives mid 0 and half 30; a point at 350 degrees gives rel -10,
        // which is inside the span.
        float rel = std::remainder(ang - mid, 360.0f);
        if (std::fabs(rel) <= half) return std::fabs(std::hypot(dx, dy) - r) - h;
        // Outside the span, the distance to the nearer cap centre minus h makes a round end.
        return std::min(std::hypot(x - ax, y - ay), std::hypot(x - bx, y - by)) - h;
      },
      cx - r - h, cy - r - h, cx + r + h, cy + r + h);
}

// min, max and negation keep the sign right but give only a bound on the true distance away from
// the edge. Each combined box follows the result: the union of both boxes here, a's box for
// Subtract, and their overlap for Intersect.
Sdf Union(Sdf a, Sdf b) {
  float x0 = std::min(a.x0, b.x0), y0 = std::min(a.y0, b.y0);
  float x1 = std::max(a.x1, b.x1), y1 = std::max(a.y1, b.y1);
  return Bounded([a, b](float x, float y) { return std::min(a(x, y), b(x, y)); }, x0, y0, x1, y1);
}

Sdf Subtract(Sdf a, Sdf b) {
  float x0 = a.x0, y0 = a.y0, x1 = a.x1, y1 = a.y1;
  return Bounded([a, b](float x, float y) { return std::max(a(x, y), -b(x, y)); }, x0, y0, x1, y1);
}

Sdf Intersect(Sdf a, Sdf b) {
  float x0 = std::max(a.x0, b.x0), y0 = std::max(a.y0, b.y0);
  float x1 = std::min(a.x1, b.x1), y1 = std::min(a.y1, b.y1);
  // Disjoint shapes give an inverted box, and then Fill's loops run zero times.
  return Bounded([a, b](float x, float y) { return std::max(a(x, y), b(x, y)); }, x0, y0, x1, y1);
}

Sdf Grow(Sdf a, float by) {
  float x0 = a.x0 - by, y0 = a.y0 - by, x1 = a.x1 + by, y1 = a.y1 + by;
  return Bounded([a, by](float x, float y) { return a(x, y) - by; }, x0, y0, x1, y1);
}

Sdf Translated(Sdf a, float dx, float dy) {
  float x0 = a.x0 + dx, y0 = a.y0 + dy, x1 = a.x1 + dx, y1 = a.y1 + dy;
  // The shape is sampled at the point moved back by (dx, dy), which moves the shape forward.
  return Bounded([a, dx, dy](float x, float y) { return a(x - dx, y - dy); }, x0, y0, x1, y1);
}

Paint Solid(Rgba c) {
  return [c](float, float) { return c; };
}

Paint Linear(float x0, float y0, Rgba c0, float x1, float y1, Rgba c1) {
  float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  return [=](float x, float y) {
    // t is the projection onto the gradient axis, clamped so colours hold past both ends. Equal
    // end points give c0 everywhere.
    float t = len2 > 0 ? Clamp01(((x - x0) * dx + (y - y0) * dy) / len2) : 0;
    return Mix(c0, c1, t);
  };
}

Paint Radial(float cx, float cy, float r, Rgba inner, Rgba outer) {
  return
      [=](float x, float y) { return Mix(inner, outer, Clamp01(std::hypot(x - cx, y - cy) / r)); };
}

float Hash2(int x, int y, uint32_t seed) {
  // Unsigned arithmetic wraps mod 2^32, so negative cells hash without overflow. The low 24 bits
  // divided by 2^24 give a value in [0, 1).
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffffff) / 16777216.0f;
}

float ValueNoise(float x, float y, uint32_t seed) {
  float fx = std::floor(x), fy = std::floor(y);
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  float tx = x - fx, ty = y - fy;
  // Smoothstep weights flatten the blend at lattice points. Example: tx=0.25 becomes 0.15625, and
  // tx=0.5 stays 0.5.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  float a = Hash2(ix, iy, seed), b = Hash2(ix + 1, iy, seed);
  float c = Hash2(ix, iy + 1, seed), d = Hash2(ix + 1, iy + 1, seed);
  // Bilinear blend of the four corner hashes: first along x on both rows, then between the rows by
  // ty.
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Each octave halves the amplitude, multiplies the frequency by 2.03 and shifts the seed. Dividing
// by the amplitude sum keeps the result in 0..1. Example: 3 octaves give weights 0.5, 0.25 and
// 0.125 with a total of 0.875.
float Fbm(float x, float y, int octaves, uint32_t seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * ValueNoise(x, y, seed + i * 101u);
    norm += amp;
    x *= 2.03f;
    y *= 2.03f;
    amp *= 0.5f;
  }
  return sum / norm;
}

// A xorshift step with shifts 13, 17 and 5. A nonzero state never becomes zero, and the
// constructor replaces a zero seed.
uint32_t Rng::Next() {
  s_ ^= s_ << 13;
  s_ ^= s_ >> 17;
  s_ ^= s_ << 5;
  return s_;
}

// The top 24 bits over 2^24 give a value in [0, 1) that a float holds exactly.
float Rng::Uniform() { return (Next() >> 8) / 16777216.0f; }

// Four floats per pixel, all zero at the start (transparent black).
Canvas::Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 4, 0.0f) {}

void Canvas::Clear() { std::fill(px_.begin(), px_.end(), 0.0f); }

std::vector<uint8_t> Canvas::ToRgba8() const {
  std::vector<uint8_t> out(static_cast<size_t>(w_) * h_ * 4);
  for (size_t i = 0; i < out.size(); i += 4) {
    // Alpha is rounded to 8 bits first. When it rounds to 0, colour is written as 0 instead of
    // dividing by a near-zero alpha. Example: premultiplied (0.25, 0, 0, 0.5) gives a8=128 and
    // r=0.5, stored as 128.
    float a = Clamp01(px_[i + 3]);
    uint8_t a8 = static_cast<uint8_t>(std::lround(a * 255));
    for (int k = 0; k < 3; ++k) {
      float c = a8 > 0 ? Clamp01(px_[i + k] / a) : 0;
      out[i + k] = static_cast<uint8_t>(std::lround(c * 255));
    }
    out[i + 3] = a8;
  }
  return out;
}

template <typename Op>
void Canvas::Combine(const Canvas& src, int x, int y, Op op) {
  for (int sy = 0; sy < src.h_; ++sy) {
    int dy = y + sy;
    if (dy < 0 || dy >= h_) continue;
    for (int sx = 0; sx < src.w_; ++sx) {
      int dx = x + sx;
      if (dx >= 0 && dx < w_) op(src.At(sx, sy), At(dx, dy));
    }
  }
}

void Canvas::Draw(const Canvas& src, int x, int y, float opacity) {
  Combine(src, x, y, [opacity](const float* s, float* d) {
    // Premultiplied source-over. Example: an opaque source at opacity 0.5 keeps half of the
    // destination, d = 0.5*s + 0.5*d.
    float k = 1 - s[3] * opacity;
    for (int c = 0; c < 4; ++c) d[c] = s[c] * opacity + d[c] * k;
  });
}

void Canvas::Add(const Canvas& src, int x, int y, float opacity) {
  Combine(src, x, y, [opacity](const float* s, float* d) {
    // Each channel, alpha included, is added and capped at 1, so overlapping glows brighten
    // instead of covering each other.
    for (int c = 0; c < 4; ++c) d[c] = std::min(1.0f, d[c] + s[c] * opacity);
  });
}

// Takes a straight colour and premultiplies it by alpha times coverage. There is no bounds check,
// so x and y must lie inside the view and the view inside its canvas.
void View::Blend(int x, int y, Rgba c, float cover) {
  float a = c.a * cover;
  if (a <= 0) return;
  float* d = c_->At(x0_ + x, y0_ + y);
  float k = 1 - a;
  d[0] = c.r * a + d[0] * k;
  d[1] = c.g * a + d[1] * k;
  d[2] = c.b * a + d[2] * k;
  d[3] = a + d[3] * k;
}

void View::Fill(const Sdf& shape, const Paint& paint, float feather) {
  // The loop covers the shape's box widened by the feather and one pixel, clipped to the view.
  int xa = std::max(0, static_cast<int>(std::floor(shape.x0 - feather - 1)));
  int ya = std::max(0, static_cast<int>(std::floor(shape.y0 - feather - 1)));
  int xb = std::min(w_, static_cast<int>(std::ceil(shape.x1 + feather + 1)));
  int yb = std::min(h_, static_cast<int>(std::ceil(shape.y1 + feather + 1)));
  for (int y = ya; y < yb; ++y)
    for (int x = xa; x < xb; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      // Coverage is read at the pixel centre. With feather 1, distance 0 gives 0.5, -0.5 gives 1
      // and +0.5 gives 0. A larger feather spreads that ramp over more pixels.
      float cover = Clamp01(0.5f - shape(px, py) / feather);
      if (cover > 0) Blend(x, y, paint(px, py), cover);
    }
}

void View::Shade(const Paint& paint) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) Blend(x, y, paint(x + 0.5f, y + 0.5f), 1);
}

void View::MaskBy(const std::function<float(float, float)>& mask) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      // All four premultiplied channels are scaled together, which changes opacity but not the
      // straight colour.
      float m = Clamp01(mask(x + 0.5f, y + 0.5f));
      float* d = c_->At(x0_ + x, y0_ + y);
      for (int c = 0; c < 4; ++c) d[c] *= m;
    }
}

namespace {

// One box-blur pass of radius r along rows (step 1) or columns, on premultiplied channels.
void BoxPass(std::vector<float>& px, int w, int h, int r, bool rows) {
  int len = rows ? w : h, lines = rows ? h : w;
  // Each line is copied out first, so the sliding sums read unblurred values while results are
  // written back.
  std::vector<float> line(static_cast<size_t>(len) * 4), out(static_cast<size_t>(len) * 4);
  float inv = 1.0f / (2 * r + 1);
  for (int l = 0; l < lines; ++l) {
    for (int i = 0; i < len; ++i) {
      size_t idx = rows ? (static_cast<size_t>(l) * w + i) : (static_cast<size_t>(i) * w + l);
      for (int c = 0; c < 4; ++c) line[i * 4 + c] = px[idx * 4 + c];
    }
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int i = -r; i <= r; ++i)
        if (i >= 0 && i < len) sum += line[i * 4 + c];
      for (int i = 0; i < len; ++i) {
        out[i * 4 + c] = sum * inv;
        int add = i + r + 1, sub = i - r;
        // After writing out[i], the window moves to i+1 by adding the sample that enters and
        // removing the one that leaves.
        if (add < len) sum += line[add * 4 + c];
        if (sub >= 0) sum -= line[sub * 4 + c];
      }
    }
    for (int i = 0; i < len; ++i) {
      size_t idx = rows ? (static_cast<size_t>(l) * w + i) : (static_cast<size_t>(i) * w + l);
      for (int c = 0; c < 4; ++c) px[idx * 4 + c] = out[i * 4 + c];
    }
  }
}

}  // namespace

Canvas Rotated(const Canvas& src, float deg) {
  Canvas out(src.width(), src.height());
  float c = std::cos(deg * kDeg), s = std::sin(deg * kDeg);
  float cx = src.width() * 0.5f, cy = src.height() * 0.5f;
  auto texel = [&](int x, int y, int ch) {
    if (x < 0 || y < 0 || x >= src.width() || y >= src.height()) return 0.0f;
    return src.At(x, y)[ch];
  };
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      // Inverse rotation finds where this pixel's centre came from.
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      // The half-pixel offset turns the source position from pixel centres into texel indices for
      // bilinear sampling. Texels outside the source read as transparent.
      float sx = dx * c + dy * s + cx - 0.5f, sy = -dx * s + dy * c + cy - 0.5f;
      int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
      float tx = sx - ix, ty = sy - iy;
      float* d = out.At(x, y);
      for (int ch = 0; ch < 4; ++ch)
        d[ch] = (texel(ix, iy, ch) * (1 - tx) + texel(ix + 1, iy, ch) * tx) * (1 - ty) +
                (texel(ix, iy + 1, ch) * (1 - tx) + texel(ix + 1, iy + 1, ch) * tx) * ty;
    }
  return out;
}

Canvas Blurred(const Canvas& src, float radius) {
  // Copying src here only gives out the right size; its pixels are overwritten at the end.
  Canvas out = src;
  // Example: radius 6 gives 6/1.7, about 3.53, so r=4. The minimum is 1. Three row and column
  // passes approximate a Gaussian.
  int r = std::max(1, static_cast<int>(std::lround(radius / 1.7f)));
  std::vector<float> px(static_cast<size_t>(src.width()) * src.height() * 4);
  std::copy(src.At(0, 0), src.At(0, 0) + px.size(), px.begin());
  for (int pass = 0; pass < 3; ++pass) {
    BoxPass(px, src.width(), src.height(), r, true);
    BoxPass(px, src.width(), src.height(), r, false);
  }
  std::copy(px.begin(), px.end(), out.At(0, 0));
  return out;
}

void DrawWithGlow(Canvas& dst, const Canvas& layer, int x, int y, float radius, float strength,
                  Rgba tint) {
  Canvas glow = Blurred(layer, radius);
  // Recolour the blurred alpha with the tint so a glow can differ from the shape's colour.
  for (int j = 0; j < glow.height(); ++j)
    for (int i = 0; i < glow.width(); ++i) {
      float* p = glow.At(i, j);
      // strength above 1 thickens the glow before the clamp. The tint's colour is written
      // premultiplied by the new alpha.
      float a = Clamp01(p[3] * strength) * tint.a;
      p[0] = tint.r * a;
      p[1] = tint.g * a;
      p[2] = tint.b * a;
      p[3] = a;
    }
  // The glow goes down first and the layer is drawn over it, so the glow shows only around the
  // shape.
  dst.Draw(glow, x, y);
  dst.Draw(layer, x, y);
}

namespace {

// One-dimensional squared distance transform of sampled function f (lower envelope of
// parabolas), written into d.
void Edt1d(const std::vector<double>& f, std::vector<double>& d, int n) {
  // v holds the vertices of the parabolas in the lower envelope, and z holds the positions where
  // one parabola gives way to the next. n must be at least 1.
  std::vector<int> v(n);
  std::vector<double> z(n + 1);
  int k = 0;
  v[0] = 0;
  z[0] = -std::numeric_limits<double>::infinity();
  z[1] = std::numeric_limits<double>::infinity();
  auto meet = [&](int q, int p) {
    // The x where the parabolas rooted at q and p meet.
    return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * q - 2.0 * p);
  };
  for (int q = 1; q < n; ++q) {
    double s = meet(q, v[k]);
    while (s <= z[k]) s = meet(q, v[--k]);  // z[0] is -inf, so k never goes below 0
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = std::numeric_limits<double>::infinity();
  }
  k = 0;
  // A second pass walks q and the envelope together, taking the parabola whose interval contains
  // q.
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    double dq = double(q) - v[k];
    d[q] = dq * dq + f[v[k]];
  }
}

}  // namespace

std::vector<float> DistanceToInk(const Canvas& c) {
  int w = c.width(), h = c.height();
  // A large finite value rather than infinity keeps meet() from computing inf minus inf. A canvas
  // without ink gives distances near 1e6, so Outline then draws nothing.
  const double kFar = 1e12;
  std::vector<double> grid(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      grid[static_cast<size_t>(y) * w + x] = c.At(x, y)[3] >= 0.5f ? 0 : kFar;
  int n = std::max(w, h);
  std::vector<float> out(grid.size());
  std::vector<double> f(n), d(n);
  // Columns first, then rows over those results, give the exact 2D squared distance. f and d are
  // sized for the longer side and reused.
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) f[y] = grid[static_cast<size_t>(y) * w + x];
    Edt1d(f, d, h);
    for (int y = 0; y < h; ++y) grid[static_cast<size_t>(y) * w + x] = d[y];
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) f[x] = grid[static_cast<size_t>(y) * w + x];
    Edt1d(f, d, w);
    for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = float(std::sqrt(d[x]));
  }
  return out;
}

void Outline(Canvas& layer, float thickness, Rgba c) {
  std::vector<float> dist = DistanceToInk(layer);
  Canvas under(layer.width(), layer.height());
  View v(under);
  for (int y = 0; y < layer.height(); ++y)
    for (int x = 0; x < layer.width(); ++x) {
      // Half a pixel of the ink's own anti-aliased edge lies beyond the 0.5-alpha line.
      float cover = Clamp01(thickness + 1.0f - dist[static_cast<size_t>(y) * layer.width() + x]);
      float* p = under.At(x, y);
      float a = cover * c.a;
      p[0] = c.r * a;
      p[1] = c.g * a;
      p[2] = c.b * a;
      p[3] = a;
    }
  // The ink is drawn over the outline colour, and the result replaces the layer.
  under.Draw(layer, 0, 0);
  layer = std::move(under);
}

bool WritePng(const std::string& path, const Canvas& c) {
  std::vector<uint8_t> rgba = c.ToRgba8();
  // Rows are packed with no padding, so the stride is width*4 bytes.
  return stbi_write_png(path.c_str(), c.width(), c.height(), 4, rgba.data(), c.width() * 4) != 0;
}

}  // namespace cg
