// The game's own pictures: the cannon, the shell, the creature's crawl and excited frames, the
// planet's rim tiles and disc, the title picture and the title logo.
#include <algorithm>
#include <cmath>

#include "tools/contentgen/assets.h"

namespace cg {

namespace {

constexpr float kPi = 3.14159265358979f;

// The deep-space palette every picture draws from.
const Rgba kInk = Hex(0x0c0820);  // outlines
const Rgba kSteelDark = Hex(0x2c3e5c);
const Rgba kSteel = Hex(0x6d8bb3);
const Rgba kSteelLight = Hex(0xc9dcf5);
const Rgba kCyan = Hex(0x4de8ff);
const Rgba kCrust = Hex(0xe8dcff);    // the bright line of the planet's surface
const Rgba kSoilTop = Hex(0xd2c0ff);  // the lit ground just under the crust line
const Rgba kRim = Hex(0xa98ce8);      // the ground at the surface, and the disc's edge
const Rgba kSoil = Hex(0x5b3b8c);     // mid rock
const Rgba kRockDark = Hex(0x24163d);
const Rgba kRockLight = Hex(0xa488d6);

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

Sheet::Sheet(int cell_w, int cell_h, int frames, int columns)
    : cell_w_(cell_w),
      cell_h_(cell_h),
      frames_(frames),
      columns_(columns),
      canvas_(cell_w * columns, cell_h * ((frames + columns - 1) / columns)) {}

View Sheet::Cell(int frame) {
  return View(canvas_, (frame % columns_) * cell_w_, (frame / columns_) * cell_h_, cell_w_,
              cell_h_);
}

// The creature faces right (+x), stands on the bottom of its 36-unit box and is drawn at
// `scale` pixels per unit around (cx, cy). `phase` 0..6 steps the crawl.
void DrawCreature(View v, float cx, float cy, float s, float phase, bool excited) {
  auto X = [&](float u) { return cx + u * s; };
  auto Y = [&](float w) { return cy + w * s; };
  float a = phase / 6.0f * 2 * kPi;
  float bob = -1.2f * std::fabs(std::sin(a));
  float grow = excited ? 1.08f : 1.0f;

  Rgba body_top = excited ? Hex(0xffb347) : Hex(0xd66bff);
  Rgba body_bot = excited ? Hex(0xc0182a) : Hex(0x5a1d9a);
  Rgba leg = excited ? Hex(0x9a1f2a) : Hex(0x7a3ab8);
  Rgba spike = excited ? Hex(0xfff0a0) : Hex(0x9dffb0);

  // Legs: three visible, each a two-segment capsule chain stepping in turn.
  for (int i = 0; i < 3; ++i) {
    float p = a + i * 2 * kPi / 3;
    float hip = -8.0f + i * 7.5f;
    float dx = 3.2f * std::sin(p);
    float lift = std::max(0.0f, std::cos(p)) * 2.2f;
    float kx = hip + 2.5f + dx * 0.5f, ky = 12.5f - lift + bob * 0.5f;
    float fx = hip + dx + 1.5f, fy = 17.2f - lift;
    v.Fill(Capsule(X(hip), Y(7 + bob), X(kx), Y(ky), 1.9f * s), leg);
    v.Fill(Capsule(X(kx), Y(ky), X(fx), Y(fy), 1.5f * s), leg);
  }
  // Spikes along the back, raised when excited.
  for (int i = 0; i < 3; ++i) {
    float u = -9.0f + i * 6.0f;
    float h = excited ? 7.5f : 5.0f;
    float base = -6.5f + std::fabs(u + 2) * 0.35f + bob;
    v.Fill(Polygon({X(u - 2.6f), Y(base + 2), X(u + 2.6f), Y(base + 2), X(u - 1.0f), Y(base - h)}),
           spike);
  }
  // Body: a dome lit from above.
  Sdf body = Intersect(Ellipse(X(-1), Y(2 + bob), 14 * s * grow, 10.5f * s * grow),
                       Box(X(-1), Y(-2 + bob), 16 * s, 10.5f * s));
  v.Fill(body, Linear(0, Y(-9 + bob), body_top, 0, Y(9 + bob), body_bot));
  // Belly stripe and a soft highlight.
  v.Fill(Ellipse(X(-4), Y(-3.5f + bob), 6 * s, 2.6f * s), WithAlpha(Hex(0xffffff), 0.35f));
  // Antennae with glowing tips.
  for (int i = 0; i < 2; ++i) {
    float bx = 1.0f + i * 4.0f, tip_x = bx + 3.0f + 2.0f * std::sin(a + i);
    float tip_y = -15.0f + bob - (excited ? 1.5f : 0.0f);
    v.Fill(Capsule(X(bx), Y(-6 + bob), X(tip_x), Y(tip_y), 0.9f * s), leg);
    v.Fill(Circle(X(tip_x), Y(tip_y), 2.2f * s), spike);
  }
  // The eye: big and white; a narrowed red glare with a brow when excited.
  float ex = 6.5f, ey = -1.0f + bob;
  v.Fill(Circle(X(ex), Y(ey), 5.6f * s), Hex(0xffffff));
  if (excited) {
    v.Fill(Circle(X(ex + 1.4f), Y(ey + 0.6f), 3.2f * s), Hex(0xff1e2e));
    v.Fill(Circle(X(ex + 1.8f), Y(ey + 0.6f), 1.4f * s), Hex(0x1a0006));
    v.Fill(Capsule(X(ex - 5.5f), Y(ey - 7.5f), X(ex + 5.5f), Y(ey - 3.5f), 1.6f * s), leg);
  } else {
    v.Fill(Circle(X(ex + 1.6f), Y(ey), 3.0f * s), Hex(0x2bd96b));
    v.Fill(Circle(X(ex + 2.0f), Y(ey), 1.5f * s), Hex(0x06140a));
    v.Fill(Circle(X(ex + 0.4f), Y(ey - 1.8f), 1.0f * s), Hex(0xffffff));
  }
  // Mouth: a thin grin, or wide open with fangs.
  if (excited) {
    v.Fill(Ellipse(X(8.0f), Y(6.2f + bob), 4.6f * s, 2.8f * s), Hex(0x2a0008));
    for (int i = 0; i < 3; ++i) {
      float fx = 5.0f + i * 3.0f;
      v.Fill(
          Polygon({X(fx - 1.1f), Y(4.0f + bob), X(fx + 1.1f), Y(4.0f + bob), X(fx), Y(6.6f + bob)}),
          Hex(0xffffff));
    }
  } else {
    v.Fill(Arc(X(7.5f), Y(2.5f + bob), 3.5f * s, 115, 210, 1.2f * s), Hex(0x1b0733));
  }
}

// The cannon, centred on its pivot: the base reaches down to the bottom of its box, the barrel
// points up from the pivot.
void DrawCannon(View v, float cx, float cy, float s, bool barrel) {
  auto X = [&](float u) { return cx + u * s; };
  auto Y = [&](float w) { return cy + w * s; };
  if (!barrel) {
    v.Fill(Polygon({X(-15), Y(18), X(15), Y(18), X(9), Y(3), X(-9), Y(3)}),
           Linear(0, Y(3), kSteel, 0, Y(18), kSteelDark));
    v.Fill(Box(X(0), Y(15.5f), 15 * s, 1.6f * s), kCyan);
    v.Fill(Intersect(Circle(X(0), Y(4), 11.5f * s), Box(X(0), Y(-1), 12 * s, 9.5f * s)),
           Linear(X(-6), Y(-6), kSteelLight, X(6), Y(8), kSteelDark));
    v.Fill(Box(X(0), Y(5.5f), 11 * s, 1.2f * s), kSteelDark);
    for (int i = -1; i <= 1; ++i) v.Fill(Circle(X(i * 6.0f), Y(10.5f), 1.5f * s), kCyan);
    return;
  }
  v.Fill(Box(X(0), Y(-7), 3.8f * s, 9 * s, 1.5f * s),
         Linear(X(-4), 0, kSteelLight, X(4), 0, kSteelDark));
  v.Fill(Box(X(0), Y(-8), 1.0f * s, 6 * s), kCyan);
  v.Fill(Box(X(0), Y(-14), 5.2f * s, 2.4f * s, 1.0f * s),
         Linear(X(-5), 0, kSteelLight, X(5), 0, kSteel));
  v.Fill(Circle(X(0), Y(0), 5.5f * s), Linear(X(-4), Y(-4), kSteelLight, X(4), Y(4), kSteelDark));
  v.Fill(Circle(X(0), Y(0), 2.4f * s), kCyan);
}

// A cratered, lit sphere of the given radius; its outermost band turns into the soil colour so
// the rim tiles join it without a seam.
void PaintPlanet(View v, float cx, float cy, float radius, uint32_t seed) {
  struct Crater {
    float x, y, r;
  };
  std::vector<Crater> craters;
  Rng rng(seed);
  for (int i = 0; i < 70; ++i) {
    float r = (i < 8 ? rng.Range(0.12f, 0.22f) : rng.Range(0.03f, 0.1f));
    float ang = rng.Range(0, 2 * kPi), dist = std::sqrt(rng.Uniform()) * (0.95f - r);
    craters.push_back({dist * std::sin(ang), dist * std::cos(ang), r});
  }
  const float lx = -0.45f, ly = -0.55f, lz = 0.70f;  // light from the upper left, toward viewer
  auto paint = [&](float px, float py) {
    float x = (px - cx) / radius, y = (py - cy) / radius;
    float d2 = x * x + y * y;
    float nz = std::sqrt(std::max(0.0f, 1 - d2));
    float tone = 0.45f + 0.35f * Fbm(x * 6 + 10, y * 6 + 10, 4, seed) +
                 0.15f * Fbm(x * 24, y * 24, 2, seed + 7);
    for (const Crater& c : craters) {
      float dx = x - c.x, dy = y - c.y;
      if (std::fabs(dx) > c.r * 1.3f || std::fabs(dy) > c.r * 1.3f) continue;
      float q = std::sqrt(dx * dx + dy * dy) / c.r;
      if (q < 1) {
        float wall = (dx * lx + dy * ly) / c.r;  // bowl wall facing away from the light
        tone -= 0.22f * std::sqrt(1 - q * q) + 0.25f * wall * q;
      } else if (q < 1.3f) {
        float rim = 1 - std::fabs(q - 1.1f) / 0.2f;
        float lit = -(dx * lx + dy * ly) / (c.r * q);
        tone += 0.18f * std::max(0.0f, rim) * (0.5f + 0.5f * lit);
      }
    }
    float lambert = std::max(0.0f, x * lx + y * ly + nz * lz);
    tone *= 0.4f + 0.85f * lambert;
    Rgba c = tone < 0.5f ? Mix(kRockDark, kSoil, Clamp01(tone * 2))
                         : Mix(kSoil, kRockLight, Clamp01(tone * 2 - 1));
    // The bright rim: the outermost band brightens into the rim tiles' ground colour.
    float edge = Clamp01((std::sqrt(d2) - 0.93f) / 0.06f);
    return Mix(c, kRim, edge * edge);
  };
  v.Fill(Circle(cx, cy, radius), paint);
}

namespace {

void DrawShell(View v) {
  Sdf tail = Polygon({18 - 5.5f, 15, 18 + 5.5f, 15, 18, 33});
  v.Fill(tail, Linear(0, 12, Hex(0xffb030), 0, 33, Hex(0xff3010, 0)));
  v.Fill(Ellipse(18, 14, 6.5f, 8.5f), Radial(17, 12, 8, Hex(0xffffff), Hex(0xffc23a)));
  v.Fill(Circle(17, 11, 2.2f), Hex(0xffffff));
}

// One of the seven surface tiles, centred on the surface (row 18) with up = away from the
// planet: the same crust line and ground band in every tile (so any overlap joins), with small
// differing rocks, crystals and tufts on top. The disc covers the lower half; the upper half is
// the planet's bright rim.
void DrawRimTile(View v, int variant) {
  const float kCrustTop = 3.5f;
  v.Fill(Box(18, 20, 20, 16.5f), Linear(0, kCrustTop, kSoilTop, 0, 18, kRim));
  v.Fill(Box(18, kCrustTop + 1.5f, 20, 1.6f), kCrust);
  v.Fill(Box(18, kCrustTop + 4.0f, 20, 0.9f), WithAlpha(kCyan, 0.6f));
  Rng rng(900 + variant);
  for (int i = 0; i < 6; ++i)  // specks in the soil
    v.Fill(Circle(rng.Range(4, 32), rng.Range(10, 17), rng.Range(0.6f, 1.3f)),
           WithAlpha(kSoil, 0.5f));
  switch (variant) {
    case 1:
      v.Fill(Polygon({9, 4.5f, 13, 4.5f, 11.5f, 0.2f}), Hex(0x7ff4ff));
      v.Fill(Polygon({12, 4.5f, 14.5f, 4.5f, 14, 1.8f}), Hex(0x3fc4e0));
      break;
    case 2:
      v.Fill(Ellipse(24, 4.2f, 4.5f, 3.2f), Linear(0, 1, Hex(0xb89be6), 0, 6, kSoil));
      break;
    case 4:
      v.Fill(Polygon({19, 4.5f, 21.5f, 4.5f, 20, 0.5f}), Hex(0xff8fe0));
      v.Fill(Polygon({21, 4.5f, 23, 4.5f, 23.5f, 2.0f}), Hex(0xd14fb0));
      break;
    case 5:
      v.Fill(Ellipse(16, 4.6f, 4.0f, 1.4f), kSoil);
      break;
    case 6:
      for (int i = 0; i < 3; ++i)
        v.Fill(Capsule(27 + i * 1.6f, 4.5f, 26 + i * 2.2f, 1.2f, 0.5f), Hex(0x5fffc0));
      break;
    default:
      v.Fill(Circle(7 + variant * 3.0f, 4.2f, 1.3f), Hex(0xb89be6));
      break;
  }
}

}  // namespace

Sheet MakeGfx() {
  Sheet sheet(36, 36, 49, 7);
  Layered(sheet.Cell(0), 1.0f, kInk, 0, {}, [](View v) { DrawCannon(v, 18, 18, 1, false); });
  Layered(sheet.Cell(1), 1.0f, kInk, 0, {}, [](View v) { DrawCannon(v, 18, 18, 1, true); });
  Layered(sheet.Cell(4), 0, kInk, 3.0f, Hex(0xff9a2a, 0.9f), [](View v) { DrawShell(v); });
  for (int f = 0; f < 6; ++f) {
    Layered(sheet.Cell(7 + f), 1.0f, kInk, 0, {},
            [f](View v) { DrawCreature(v, 18, 18, 0.92f, static_cast<float>(f), false); });
    Layered(sheet.Cell(14 + f), 1.0f, kInk, 2.5f, Hex(0xff5020, 0.8f),
            [f](View v) { DrawCreature(v, 18, 18, 0.92f, static_cast<float>(f), true); });
  }
  for (int t = 0; t < 7; ++t) DrawRimTile(sheet.Cell(42 + t), t);
  return sheet;
}

namespace {

// Deep space: a vertical gradient, two coloured nebula clouds and a seeded star field.
void PaintSpace(View v, uint32_t seed) {
  float w = static_cast<float>(v.width()), h = static_cast<float>(v.height());
  v.Shade([&](float x, float y) {
    Rgba c = Mix(Hex(0x050718), Hex(0x1c0c38), y / h);
    float n1 = Fbm(x / 260, y / 260, 5, seed), n2 = Fbm(x / 180 + 40, y / 180, 5, seed + 3);
    c = Mix(c, Hex(0x8a2a9c), Clamp01((n1 - 0.45f) * 1.6f) * 0.55f);
    c = Mix(c, Hex(0x1f7fa8), Clamp01((n2 - 0.5f) * 1.6f) * 0.45f);
    return c;
  });
  Rng rng(seed);
  int count = static_cast<int>(w * h / 1400);
  for (int i = 0; i < count; ++i) {
    float x = rng.Range(0, w), y = rng.Range(0, h), r = rng.Range(0.5f, 1.6f);
    float b = rng.Range(0.4f, 1.0f);
    v.Fill(Circle(x, y, r * 2.5f), Hex(0x9fc8ff, 0.12f * b), 2.5f);
    v.Fill(Circle(x, y, r), Hex(0xffffff, b));
  }
}

// One actor of the title picture drawn upright in its own layer, optionally mirrored (to face
// left), then turned to stand on the planet's surface at `deg` and put at (x, y).
template <typename F>
void PlaceActor(Canvas& dst, float x, float y, float deg, bool mirror, F draw) {
  Canvas layer(256, 256);
  draw(View(layer));
  if (mirror) {
    Canvas flipped(256, 256);
    for (int j = 0; j < 256; ++j)
      for (int i = 0; i < 256; ++i)
        std::copy(layer.At(255 - i, j), layer.At(255 - i, j) + 4, flipped.At(i, j));
    layer = std::move(flipped);
  }
  Canvas turned = Rotated(layer, deg);
  dst.Draw(turned, static_cast<int>(x) - 128, static_cast<int>(y) - 128);
}

// A shell's dotted path along a quadratic curve, faint and wide at the start, ending in a
// glowing shell.
void PaintShot(View v, float x0, float y0, float cx, float cy, float x1, float y1, Rgba c) {
  for (int i = 0; i <= 46; ++i) {
    float t = i / 46.0f, u = 1 - t;
    float x = u * u * x0 + 2 * u * t * cx + t * t * x1,
          y = u * u * y0 + 2 * u * t * cy + t * t * y1;
    v.Fill(Circle(x, y, 2.5f + (1 - t) * 6), WithAlpha(c, 0.1f + 0.75f * t), 1.5f);
  }
  v.Fill(Circle(x1, y1, 18), WithAlpha(Mix(c, Hex(0xffffff), 0.3f), 0.35f), 14);
  v.Fill(Circle(x1, y1, 7), Hex(0xffffff));
}

}  // namespace

Sheet MakeMenu() {
  Sheet sheet(1024, 1024, 4, 2);
  // Frame 0: the title picture, drawn at 0.85 over the 800 x 600 screen, so mostly its middle
  // 940 x 700 shows; the logo goes over its upper middle and the menu over its lower left.
  {
    View v = sheet.Cell(0);
    PaintSpace(v, 31);
    const float px = 512, py = 1480, pr = 800;  // the planet, its top at y = 680
    Canvas glow(1024, 1024);
    View g(glow);
    g.Fill(Circle(px, py, pr + 30), Hex(0x6fd8ff, 0.9f));
    v.canvas().Draw(Blurred(glow, 50), v.x0(), v.y0(), 0.7f);
    PaintPlanet(v, px, py, pr, 77);
    v.Fill(Ring(px, py, pr - 2, 7), Hex(0xe8dcff, 0.95f));
    v.Fill(Ring(px, py, pr + 3, 3), Hex(0x4de8ff, 0.6f));
    // Three shots in the shell colours arcing over from the cannon toward the creatures.
    PaintShot(v, 330, 640, 470, 120, 700, 520, Hex(0xff6464));
    PaintShot(v, 330, 640, 560, 60, 830, 470, Hex(0x64ff64));
    PaintShot(v, 330, 640, 420, 250, 560, 380, Hex(0x64b4ff));
    // The cannon on the rim, left of centre, and creatures crawling in from the right.
    Canvas actors(1024, 1024);
    auto on_rim = [&](float deg, float lift, float& x, float& y) {
      float a = deg * 3.14159265f / 180;
      x = px + (pr + lift) * std::sin(a);
      y = py - (pr + lift) * std::cos(a);
    };
    float x, y;
    on_rim(-13, 62, x, y);
    PlaceActor(actors, x, y, -13, false, [](View a) { DrawCannon(a, 128, 128, 3.6f, false); });
    PlaceActor(actors, x, y, 18, false, [](View a) { DrawCannon(a, 128, 128, 4.6f, true); });
    const float crawl[3][3] = {{13, 1, 0}, {22, 3, 1}, {31, 4, 0}};
    for (const auto& c : crawl) {
      on_rim(c[0], 58, x, y);
      bool excited = c[2] > 0;
      PlaceActor(actors, x, y, c[0], true,
                 [&](View a) { DrawCreature(a, 128, 128, 3.4f, c[1], excited); });
    }
    Outline(actors, 3, kInk);
    DrawWithGlow(v.canvas(), actors, v.x0(), v.y0(), 14, 0.8f, Hex(0x9be8ff, 0.5f));
    // A few big twinkles.
    const float twinkle[][3] = {{120, 260, 14}, {900, 180, 18}, {760, 330, 10}, {200, 520, 9}};
    for (const auto& t : twinkle) {
      v.Fill(Circle(t[0], t[1], t[2] * 1.6f), Hex(0xbfe6ff, 0.25f), t[2]);
      v.Fill(Capsule(t[0] - t[2] * 2, t[1], t[0] + t[2] * 2, t[1], 1.2f), Hex(0xffffff, 0.8f));
      v.Fill(Capsule(t[0], t[1] - t[2] * 2, t[0], t[1] + t[2] * 2, 1.2f), Hex(0xffffff, 0.8f));
      v.Fill(Circle(t[0], t[1], t[2] * 0.3f), Hex(0xffffff));
    }
  }
  // Frame 1: the bare space backdrop.
  PaintSpace(sheet.Cell(1), 57);
  // Frame 2: the planet disc, radius 512 = the surface.
  PaintPlanet(sheet.Cell(2), 512, 512, 512, 77);
  // Frame 3: the planet's atmosphere halo.
  {
    View v = sheet.Cell(3);
    v.Fill(Ring(512, 512, 470, 60), Hex(0x8fe8ff, 0.55f), 40);
    v.Fill(Ring(512, 512, 500, 8), Hex(0xe8dcff, 0.8f), 3);
  }
  return sheet;
}

Canvas MakeLogo(const Font& font) {
  Canvas out(1024, 512);
  // An orbit swoosh behind the letters, a small planet and a shell on the orbit.
  Canvas back(1024, 512);
  View b(back);
  b.Fill(Subtract(Ellipse(512, 270, 470, 130), Ellipse(512, 262, 452, 112)),
         Linear(60, 0, Hex(0x4de8ff, 0), 960, 0, Hex(0xff6ad5)));
  PaintPlanet(b, 130, 300, 78, 5);
  b.Fill(Ring(130, 300, 78, 4), kCrust);
  b.Fill(Circle(900, 205, 14), Hex(0xfff4c0));
  DrawWithGlow(out, back, 0, 0, 16, 1.0f, Hex(0x6fd8ff, 0.8f));

  Paint gold = [](float, float y) {
    float t = Clamp01((y - 80) / 150);  // cap top to baseline of the 150-pixel capitals
    return t < 0.5f ? Mix(Hex(0xfff7c2), Hex(0xffc23a), t * 2)
                    : Mix(Hex(0xffc23a), Hex(0xff5a2a), t * 2 - 1);
  };
  Canvas text = font.Render("Slingward", 150, 0.95f, 0.18f, gold, 40);
  // Fit the title into 900 x 300 pixels.
  float k = std::min(900.0f / text.width(), 300.0f / text.height());
  Canvas fitted(static_cast<int>(text.width() * k), static_cast<int>(text.height() * k));
  for (int y = 0; y < fitted.height(); ++y)
    for (int x = 0; x < fitted.width(); ++x) {
      // Box-filtered downscale: average the source pixels under this one.
      float sx0 = x / k, sy0 = y / k, sx1 = (x + 1) / k, sy1 = (y + 1) / k;
      float acc[4] = {0, 0, 0, 0};
      int n = 0;
      for (int sy = static_cast<int>(sy0);
           sy < std::min(text.height(), static_cast<int>(std::ceil(sy1))); ++sy)
        for (int sx = static_cast<int>(sx0);
             sx < std::min(text.width(), static_cast<int>(std::ceil(sx1))); ++sx) {
          const float* p = text.At(sx, sy);
          for (int c = 0; c < 4; ++c) acc[c] += p[c];
          ++n;
        }
      float* d = fitted.At(x, y);
      for (int c = 0; c < 4; ++c) d[c] = n ? acc[c] / n : 0;
    }
  Outline(fitted, 7, Hex(0x1a0d3a));
  Outline(fitted, 4, Hex(0xfff0d0));
  Outline(fitted, 5, kInk);
  Canvas title(1024, 512);
  title.Draw(fitted, (1024 - fitted.width()) / 2, (512 - fitted.height()) / 2 - 10);
  DrawWithGlow(out, title, 0, 0, 22, 0.9f, Hex(0xff7a3a, 0.7f));
  return out;
}

}  // namespace cg
