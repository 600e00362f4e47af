// The program's icon: the game in one picture. A planet fills the lower left of a rounded
// deep-space tile, the cannon stands on its rim and a shell arcs away over the planet. Every
// size is drawn from the same design (256 units square), with thicker strokes and fewer
// details at the small sizes so the picture still reads at 32 pixels.
#include <algorithm>
#include <cmath>

#include "tools/contentgen/assets.h"

namespace cg {

namespace {

constexpr float kDeg = 3.14159265358979f / 180;

const Rgba kInk = Hex(0x0c0820);
const Rgba kCrust = Hex(0xe8dcff);
const Rgba kCyan = Hex(0x4de8ff);
const Rgba kShellHot = Hex(0xffc23a);
const Rgba kShellTrail = Hex(0xff9a2a);

// The design, in units of a 256-unit square.
constexpr float kTileHalf = 120, kTileCorner = 44;              // the rounded tile
constexpr float kPlanetX = 84, kPlanetY = 318, kPlanetR = 180;  // the planet, top at y 138
constexpr float kCannonAt = 13;  // where the cannon stands, degrees clockwise from the top
constexpr float kAim = 26;       // the barrel, degrees clockwise from up
constexpr float kShellX = 228, kShellY = 118;  // where the shell is now
constexpr float kLoft = 120;  // how far along the aim the path's control point lies

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The cannon's pivot on the rim, in units, for a cannon of `size` units per unit of its own
// drawing.
void Pivot(float size, float& x, float& y) {
  const float lift = kPlanetR + 13 * size;  // its base stands on the surface
  x = kPlanetX + lift * std::sin(kCannonAt * kDeg);
  y = kPlanetY - lift * std::cos(kCannonAt * kDeg);
}

// A point of the shell's path, t from 0 (the muzzle) to 1 (the shell): a quadratic curve that
// leaves along the barrel.
void PathAt(float cannon, float t, float& x, float& y) {
  float x0, y0;
  Pivot(cannon, x0, y0);
  const float dx = std::sin(kAim * kDeg), dy = -std::cos(kAim * kDeg);
  x0 += dx * 17 * cannon * 1.2f;
  y0 += dy * 17 * cannon * 1.2f;
  const float cx = x0 + dx * kLoft, cy = y0 + dy * kLoft;
  const float u = 1 - t;
  x = u * u * x0 + 2 * u * t * cx + t * t * kShellX;
  y = u * u * y0 + 2 * u * t * cy + t * t * kShellY;
}

// `layer` turned by `deg` about its centre and put with that centre at (x, y) of `dst`.
void PutTurned(Canvas& dst, const Canvas& layer, float deg, float x, float y) {
  const Canvas turned = Rotated(layer, deg);
  dst.Draw(turned, static_cast<int>(std::lround(x - layer.width() * 0.5f)),
           static_cast<int>(std::lround(y - layer.height() * 0.5f)));
}

}  // namespace

Canvas MakeIcon(int size) {
  const float k = size / 256.0f;  // pixels per design unit
  const bool small = size < 64;
  // The cannon in units per unit of its own drawing: larger at the small sizes.
  const float cannon = small ? 2.1f : 1.7f;
  // Strokes never thinner than this many pixels, whatever the size.
  auto at_least = [&](float units, float pixels) { return std::max(units * k, pixels); };
  Canvas out(size, size);
  const Sdf tile = Box(128 * k, 128 * k, kTileHalf * k, kTileHalf * k, kTileCorner * k);

  // The tile: deep space, a violet cloud low on the right and a few stars.
  {
    View v(out);
    v.Fill(tile, [&](float x, float y) {
      const float fx = x / k, fy = y / k;
      Rgba c = Mix(Hex(0x050718), Hex(0x1c0c38), Clamp01((fy - 8) / 240));
      const float cloud = std::exp(-((fx - 200) * (fx - 200) + (fy - 170) * (fy - 170)) / 5000);
      return Mix(c, Hex(0x8a2a9c), 0.35f * cloud);
    });
    const float stars[][3] = {{40, 50, 2.6f},   {92, 28, 1.8f},  {230, 46, 2.2f}, {60, 100, 1.5f},
                              {236, 150, 1.6f}, {122, 56, 1.4f}, {170, 200, 1.7f}};
    for (const auto& s : stars) {
      if (small && s[2] < 2) continue;
      const float r = at_least(s[2], 0.8f);
      v.Fill(Circle(s[0] * k, s[1] * k, r * 2.2f), Hex(0x9fc8ff, 0.18f), r);
      v.Fill(Circle(s[0] * k, s[1] * k, r), Hex(0xffffff, 0.9f));
    }
  }

  // Everything over the tile is drawn on a layer that the tile's shape cuts off at the end.
  Canvas scene(size, size);
  View v(scene);
  const float px = kPlanetX * k, py = kPlanetY * k, pr = kPlanetR * k;

  // The planet's atmosphere, the cratered disc and the bright crust line of its surface.
  {
    Canvas halo(size, size);
    View(halo).Fill(Circle(px, py, pr + 10 * k), Hex(0x6fd8ff, 0.9f));
    scene.Draw(Blurred(halo, std::max(1.0f, 14 * k)), 0, 0, 0.75f);
  }
  if (small) {
    // Craters would only be noise at this size: a plain lit sphere.
    v.Fill(Circle(px, py, pr),
           Radial(px + 0.25f * pr, py - 0.7f * pr, 0.9f * pr, Hex(0xa488d6), Hex(0x3a2260)));
  } else {
    PaintPlanet(v, px, py, pr, 77);
  }
  v.Fill(Ring(px, py, pr - at_least(2, 0.5f), at_least(5, 1.1f)), WithAlpha(kCrust, 0.95f));
  v.Fill(Ring(px, py, pr + at_least(3, 0.8f), at_least(2.5f, 0.7f)), WithAlpha(kCyan, 0.6f));

  // The shell's trail: fading dots at the large sizes, one tapering stroke at the small ones.
  {
    Canvas trail(size, size);
    View t(trail);
    const int steps = small ? 40 : 26;
    for (int i = 0; i <= steps; ++i) {
      const float f = static_cast<float>(i) / steps;
      float x, y;
      PathAt(cannon, f, x, y);
      const float r = small ? at_least(3.5f + 3.5f * f, 0.9f) : (3 + 4 * f) * k;
      t.Fill(Circle(x * k, y * k, r), WithAlpha(Mix(kShellTrail, kShellHot, f), 0.25f + 0.7f * f));
    }
    DrawWithGlow(scene, trail, 0, 0, std::max(1.0f, 5 * k), 0.8f, Hex(0xff7a3a, 0.6f));
  }

  // The cannon on the rim, turned to stand on the surface, its barrel toward the path.
  {
    const int cell = std::max(8, static_cast<int>(std::ceil(96 * k)));
    const float s = cannon * k;  // the cannon's own units (its base is 30 wide) to pixels
    Canvas base(cell, cell), barrel(cell, cell);
    DrawCannon(View(base), cell * 0.5f, cell * 0.5f, s, false);
    DrawCannon(View(barrel), cell * 0.5f, cell * 0.5f, s * 1.2f, true);
    float x, y;
    Pivot(cannon, x, y);
    x *= k;
    y *= k;
    Canvas actor(size, size);
    PutTurned(actor, base, kCannonAt, x, y);
    PutTurned(actor, barrel, kAim, x, y);
    Outline(actor, at_least(2.5f, 0.8f), kInk);
    DrawWithGlow(scene, actor, 0, 0, std::max(1.0f, 6 * k), 0.7f, Hex(0x9be8ff, 0.45f));
  }

  // The shell in flight: a white-hot core in a gold glow.
  {
    Canvas shell(size, size);
    float x, y;
    PathAt(cannon, 1, x, y);
    const float r = at_least(9, 2.2f);
    View(shell).Fill(Circle(x * k, y * k, r), Radial(x * k - r * 0.3f, y * k - r * 0.3f, r * 1.2f,
                                                     Hex(0xffffff), kShellHot));
    DrawWithGlow(scene, shell, 0, 0, std::max(1.5f, 10 * k), 1.0f, Hex(0xffb030, 0.9f));
  }

  v.MaskBy([&](float x, float y) { return Clamp01(0.5f - tile(x, y)); });
  out.Draw(scene, 0, 0);
  return out;
}

}  // namespace cg
