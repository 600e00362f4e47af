// The framework's pictures: the loading-screen emblem, particle sheets, buttons, menu icons,
// emblem rings, options icons and the scoreboard panel. Particles and rings are white or grey
// because the game tints them through the vertex colour.
#include <algorithm>
#include <cmath>

#include "tools/contentgen/assets.h"

namespace cg {

namespace {

// Degree angles in this file are turned into radians by multiplying by kPi / 180, and full turns
// are written as 2 * kPi.
constexpr float kPi = 3.14159265358979f;
const Rgba kWhite = Hex(0xffffff);
const Rgba kInk = Hex(0x0c0820);

// A gear: `teeth` teeth between radius r_in and r_out around a hole of radius hole.
Sdf Gear(float cx, float cy, float r_out, float r_in, int teeth, float hole) {
  // Starts from a solid disc of radius r_in and adds one tooth per step. The centre hole is cut
  // only after every union, so no tooth can fill it back in.
  Sdf g = Circle(cx, cy, r_in);
  for (int i = 0; i < teeth; ++i) {
    // Tooth i sits at 360 * i / teeth degrees; with 8 teeth, tooth 1 is at 45. Angle 0 points
    // toward smaller y, because the tooth centre is placed at (cx + mid·sin, cy − mid·cos).
    float a = 360.0f * i / teeth, rad = a * kPi / 180;
    float mid = (r_in + r_out) * 0.5f;
    // Each tooth is a box centred halfway between r_in and r_out and turned by the tooth's angle.
    // For the button gear (r_out 16, r_in 11), mid is 13.5, so tooth 0 centres at (32, 17.5).
    g = Union(g, Box(cx + mid * std::sin(rad), cy - mid * std::cos(rad), r_out * 0.13f,
                     (r_out - r_in) * 0.5f + 2, 2, a));
  }
  return Subtract(g, Circle(cx, cy, hole));
}

// Simple pictograms, centred on (cx, cy) with size s (about the half-width).
Sdf PlayShape(float cx, float cy, float s) {
  return Polygon(
      {cx - s * 0.45f, cy - s * 0.6f, cx + s * 0.65f, cy, cx - s * 0.45f, cy + s * 0.6f});
}
Sdf PauseShape(float cx, float cy, float s) {
  return Union(Box(cx - s * 0.3f, cy, s * 0.16f, s * 0.6f, s * 0.05f),
               Box(cx + s * 0.3f, cy, s * 0.16f, s * 0.6f, s * 0.05f));
}
Sdf CrossShape(float cx, float cy, float s) {
  return Union(Box(cx, cy, s * 0.14f, s * 0.7f, s * 0.05f, 45),
               Box(cx, cy, s * 0.14f, s * 0.7f, s * 0.05f, -45));
}
Sdf ArrowShape(float cx, float cy, float s, float deg) {
  // Points up before rotation.
  float c = std::cos(deg * kPi / 180), sn = std::sin(deg * kPi / 180);
  // Turns a point, given relative to the centre, by deg and appends its x and y. With deg 90 the
  // tip (0, −0.7s) lands at (cx + 0.7s, cy), so 90 points right, 180 points down and −90 points
  // left.
  auto r = [&](float x, float y, std::vector<float>& out) {
    out.push_back(cx + x * c - y * sn);
    out.push_back(cy + x * sn + y * c);
  };
  std::vector<float> p;
  // The seven vertices run from the tip along one side of the head, down the shaft and back up the
  // other side, so the polygon never crosses itself.
  r(0, -s * 0.7f, p);
  r(s * 0.6f, -s * 0.05f, p);
  r(s * 0.2f, -s * 0.05f, p);
  r(s * 0.2f, s * 0.65f, p);
  r(-s * 0.2f, s * 0.65f, p);
  r(-s * 0.2f, -s * 0.05f, p);
  r(-s * 0.6f, -s * 0.05f, p);
  return Polygon(p);
}
Sdf CheckShape(float cx, float cy, float s) {
  return Union(Capsule(cx - s * 0.5f, cy, cx - s * 0.15f, cy + s * 0.4f, s * 0.13f),
               Capsule(cx - s * 0.15f, cy + s * 0.4f, cx + s * 0.55f, cy - s * 0.45f, s * 0.13f));
}
Sdf HeartShape(float cx, float cy, float s) {
  Sdf lobes = Union(Circle(cx - s * 0.3f, cy - s * 0.2f, s * 0.34f),
                    Circle(cx + s * 0.3f, cy - s * 0.2f, s * 0.34f));
  return Union(lobes, Polygon({cx - s * 0.62f, cy - s * 0.08f, cx + s * 0.62f, cy - s * 0.08f, cx,
                               cy + s * 0.7f}));
}
Sdf SpeakerShape(float cx, float cy, float s) {
  return Polygon({cx - s * 0.7f, cy - s * 0.22f, cx - s * 0.35f, cy - s * 0.22f, cx, cy - s * 0.6f,
                  cx, cy + s * 0.6f, cx - s * 0.35f, cy + s * 0.22f, cx - s * 0.7f,
                  cy + s * 0.22f});
}
Sdf NoteShape(float cx, float cy, float s) {
  Sdf heads = Union(Ellipse(cx - s * 0.42f, cy + s * 0.45f, s * 0.22f, s * 0.17f),
                    Ellipse(cx + s * 0.38f, cy + s * 0.3f, s * 0.22f, s * 0.17f));
  Sdf stems = Union(Box(cx - s * 0.24f, cy - s * 0.05f, s * 0.05f, s * 0.5f),
                    Box(cx + s * 0.56f, cy - s * 0.2f, s * 0.05f, s * 0.5f));
  Sdf beam = Polygon({cx - s * 0.29f, cy - s * 0.55f, cx + s * 0.61f, cy - s * 0.72f,
                      cx + s * 0.61f, cy - s * 0.52f, cx - s * 0.29f, cy - s * 0.35f});
  return Union(Union(heads, stems), beam);
}

}  // namespace

Canvas MakeFrameworkEmblem(const Font& font) {
  Canvas out(1024, 1024);
  Canvas layer(1024, 1024);
  View v(layer);
  // A badge: dark disc, gold ring with studs, an inner teal ring, a bold K and three stars.
  v.Fill(Circle(512, 512, 470), Radial(420, 380, 620, Hex(0x2a2f6e), Hex(0x0b0d2a)));
  // The gold ring's gradient runs down the full badge height, from y 60 to y 960.
  v.Fill(Ring(512, 512, 452, 34), Linear(0, 60, Hex(0xffe08a), 0, 960, Hex(0xd0781e)));
  // Sixteen studs sit on the gold ring's radius of 452, one every 22.5 degrees. They use the same
  // sin/cos placement as the gear teeth.
  for (int i = 0; i < 16; ++i) {
    float a = i * 2 * kPi / 16;
    v.Fill(Circle(512 + 452 * std::sin(a), 512 - 452 * std::cos(a), 9), Hex(0x5a2a08));
  }
  v.Fill(Ring(512, 512, 392, 10), Hex(0x4de8ff));
  // The two arcs each span 140 degrees, one on each half of the circle, which leaves two 40-degree
  // gaps between them.
  v.Fill(Arc(512, 512, 340, 200, 340, 22), Hex(0xff6ad5, 0.9f));
  v.Fill(Arc(512, 512, 340, 20, 160, 22), Hex(0x4de8ff, 0.9f));
  Paint cream = Linear(0, 250, Hex(0xffffff), 0, 700, Hex(0xffd27a));
  // The K is rendered, outlined and then centred at (512, 470), a little above the badge centre.
  // This leaves room for the row of stars at y 790.
  Canvas k = font.Render("K", 420, 1.0f, 0.12f, cream, 30);
  Outline(k, 14, Hex(0x0b0d2a));
  layer.Draw(k, 512 - k.width() / 2, 470 - k.height() / 2);
  // Places three stars for i = −1, 0, 1, 70 pixels apart. The middle star is raised by 14 pixels
  // and made larger (radii 34 and 14 against 24 and 10).
  for (int i = -1; i <= 1; ++i)
    v.Fill(Star(512 + i * 70.0f, 790 - (i == 0 ? 14.0f : 0.0f), 5, i == 0 ? 34.0f : 24.0f,
                i == 0 ? 14.0f : 10.0f),
           Hex(0xffe08a));
  // Everything is drawn on a separate layer first, so the glow comes from the finished badge as a
  // whole when it is put onto out.
  DrawWithGlow(out, layer, 0, 0, 30, 1.0f, Hex(0x4de8ff, 0.6f));
  return out;
}

Sheet MakeParticleShapes() {
  Sheet sheet(32, 32, 16, 4);
  for (int f = 0; f < 16; ++f) {
    Layered(sheet.Cell(f), 0, {}, 2.0f, Hex(0xffffff, 0.6f), [f](View v) {
      const float c = 16, s = 11;
      // Every frame shares this off-centre radial paint, so only the silhouette changes from cell
      // to cell.
      Paint paint = Radial(13, 12, 16, kWhite, Hex(0xb8bcc8));
      switch (f) {
        case 0:
          v.Fill(Circle(c, c, s), paint);
          break;
        case 1:
          v.Fill(Box(c, c, s * 0.8f, s * 0.8f, 2), paint);
          break;
        case 2:
          v.Fill(Star(c, c + 2, 3, s * 1.05f, s * 0.52f), paint);
          break;
        case 3:
          v.Fill(Box(c, c, s * 0.75f, s * 0.75f, 1, 45), paint);
          break;
        case 4:
          v.Fill(Star(c, c + 1, 5, s, s * 0.45f), paint);
          break;
        case 5:
          // The inner radius is 0.87 of the outer, close to cos 30° = 0.866. This puts the inner
          // points almost on the straight edges, so six points read as a near-hexagon.
          v.Fill(Star(c, c, 6, s, s * 0.87f), paint);
          break;
        case 6:
          v.Fill(Ring(c, c, s * 0.75f, 4), paint);
          break;
        case 7:
          v.Fill(Union(Box(c, c, 3, s), Box(c, c, s, 3)), paint);
          break;
        case 8:
          v.Fill(HeartShape(c, c + 1, s * 1.1f), paint);
          break;
        case 9:
          v.Fill(Star(c, c, 4, s * 1.2f, s * 0.32f), paint);
          break;
        case 10:
          // The factor 0.81 is close to cos 36°, which makes this five-pointed star nearly a
          // pentagon.
          v.Fill(Star(c, c, 5, s, s * 0.81f), paint);
          break;
        case 11:
          // A crescent: the disc minus a slightly smaller disc shifted 5 right and 3 up.
          v.Fill(Subtract(Circle(c, c, s), Circle(c + 5, c - 3, s * 0.85f)), paint);
          break;
        case 12:
          // A drop: a circle with a triangle on top whose apex at c − s points up.
          v.Fill(Union(Circle(c, c + 3, s * 0.7f), Polygon({c - 7, c + 1, c + 7, c + 1, c, c - s})),
                 paint);
          break;
        case 13:
          // The factor 0.92 is close to cos 22.5°, so the eight-pointed star is nearly an octagon.
          v.Fill(Star(c, c, 8, s, s * 0.92f, 22.5f), paint);
          break;
        case 14:
          v.Fill(Star(c, c, 6, s * 1.1f, s * 0.5f), paint);
          break;
        default:
          v.Fill(Box(c, c, s * 0.85f, s * 0.6f, 5), paint);
          break;
      }
    });
  }
  return sheet;
}

Sheet MakeDebris() {
  Sheet sheet(32, 32, 16, 4);
  // The fixed seed makes every run produce the same sixteen shards.
  Rng rng(404);
  for (int f = 0; f < 16; ++f) {
    // An irregular shard with a lit face and a darker face.
    int n = 4 + static_cast<int>(rng.Uniform() * 4);
    std::vector<float> p;
    float rot = rng.Range(0, 2 * kPi);
    for (int i = 0; i < n; ++i) {
      // Corners are spread evenly from a random start angle, each jittered by up to ±0.3 radians.
      // This keeps the order around the centre, so the polygon does not fold over itself.
      float a = rot + i * 2 * kPi / n + rng.Range(-0.3f, 0.3f);
      // Radii from 6 to 12.5 around (16, 16) keep every corner at least 3.5 pixels inside the
      // 32-pixel cell.
      float r = rng.Range(6, 12.5f);
      p.push_back(16 + r * std::sin(a));
      p.push_back(16 - r * std::cos(a));
    }
    float sx = p[0], sy = p[1];
    Layered(sheet.Cell(f), 1.0f, Hex(0x505868), 0, {}, [&](View v) {
      v.Fill(Polygon(p), Hex(0xa8aebc));
      // The lit face is the triangle from the centre to the first two corners, painted white over
      // the grey body.
      v.Fill(Polygon({16, 16, sx, sy, p[2], p[3]}), Hex(0xffffff));
    });
  }
  return sheet;
}

Sheet MakeSmoke() {
  Sheet sheet(32, 32, 16, 4);
  for (int f = 0; f < 16; ++f) {
    View v = sheet.Cell(f);
    // A per-frame seed makes each puff different from the others but the same on every run.
    Rng rng(700 + f);
    for (int i = 0; i < 5; ++i) {
      float x = rng.Range(12, 20), y = rng.Range(12, 20), r = rng.Range(4, 7.5f);
      v.Fill(Circle(x, y, r), Hex(0xffffff, 0.28f), 5);
    }
    // The mask samples noise at x / 7 + 13f. Each frame therefore reads a different stretch of the
    // field, and no two puffs share a texture.
    v.MaskBy([f](float x, float y) { return 0.6f + 0.5f * Fbm(x / 7 + f * 13, y / 7, 3, 61); });
  }
  return sheet;
}

Sheet MakeClusters() {
  Sheet sheet(32, 32, 16, 4);
  for (int f = 0; f < 16; ++f) {
    Rng rng(1300 + f);
    Layered(sheet.Cell(f), 0, {}, 1.5f, Hex(0xffffff, 0.7f), [&](View v) {
      // Each frame gets 4 + f % 5 blobs, cycling 4 to 8; frame 7, for example, gets 6.
      int n = 4 + f % 5;
      for (int i = 0; i < n; ++i) {
        // Blob centres lie at most 10 from the cell centre, and their radii are at most 3.4. Every
        // blob therefore stays within 13.4 of (16, 16), inside the cell.
        float a = rng.Range(0, 2 * kPi), d = rng.Range(0, 10);
        v.Fill(Circle(16 + d * std::sin(a), 16 - d * std::cos(a), rng.Range(1.2f, 3.4f)),
               Hex(i % 2 ? 0xffffff : 0xd8dce6));
      }
    });
  }
  return sheet;
}

Sheet MakeStars() {
  Sheet sheet(32, 32, 16, 4);
  for (int f = 0; f < 16; ++f) {
    View v = sheet.Cell(f);
    // A glow halo, a four- or six-pointed sparkle and a big bright core, so a star still reads
    // as a dot when it is drawn a few pixels wide.
    v.Fill(Circle(16, 16, 10), Hex(0xffffff, 0.22f), 8);
    // Frames 0, 3, 6, 9, 12 and 15 get six points; all the others get four.
    int points = (f % 3 == 0) ? 6 : 4;
    // Ray length cycles 11, 12.3, 13.6 and 14.9. The rotation below advances 11 degrees per frame,
    // so neighbouring frames do not look alike.
    float len = 11 + (f % 4) * 1.3f;
    v.Fill(Star(16, 16, points, len, 2.2f, f * 11.0f), Hex(0xffffff, 0.85f));
    v.Fill(Circle(16, 16, 3.5f + (f % 5) * 0.5f), Radial(16, 16, 5, kWhite, Hex(0xe4e4e4)));
  }
  return sheet;
}

Sheet MakeButtons() {
  Sheet sheet(64, 64, 16, 4);
  for (int f = 0; f < 16; ++f) {
    Layered(sheet.Cell(f), 1.5f, kInk, 0, {}, [f](View v) {
      // The darker disc sits 3 pixels below the face drawn next, which shows as a rim along the
      // bottom edge.
      v.Fill(Circle(32, 34, 27), Hex(0x6a7088));
      v.Fill(Circle(32, 31, 27), Linear(0, 4, Hex(0xffffff), 0, 58, Hex(0xb4bac8)));
      Rgba mark = Hex(0x2a3048);
      switch (f) {
        case 0:
          // Frame 0 is a blank button with no mark.
          break;
        case 1:
          v.Fill(PlayShape(33, 31, 20), mark);
          break;
        case 2:
          v.Fill(PauseShape(32, 31, 20), mark);
          break;
        case 3:
          v.Fill(Box(32, 31, 11, 11, 2), mark);
          break;
        case 4:
        case 5:
        case 6:
        case 7:
          // Frames 4 to 7 turn the arrow by 0, 90, 180 and 270 degrees, giving up, right, down and
          // left.
          v.Fill(ArrowShape(32, 31, 20, (f - 4) * 90.0f), mark);
          break;
        case 8:
          v.Fill(Union(Box(32, 31, 3.5f, 13), Box(32, 31, 13, 3.5f)), mark);
          break;
        case 9:
          v.Fill(Box(32, 31, 13, 3.5f), mark);
          break;
        case 10:
          v.Fill(CheckShape(32, 31, 20), mark);
          break;
        case 11:
          v.Fill(CrossShape(32, 31, 20), mark);
          break;
        case 12:
          v.Fill(Star(32, 32, 5, 15, 7), mark);
          break;
        case 13:
          // A house: a triangular roof from (18, 31) to (46, 31) with its peak at y 17, over a box
          // body.
          v.Fill(Union(Polygon({18, 31, 32, 17, 46, 31}), Box(32, 37, 9, 8)), mark);
          break;
        case 14:
          v.Fill(Arc(32, 31, 11, 40, 320, 5), mark);
          v.Fill(PlayShape(36, 20, 9), mark);
          break;
        default:
          v.Fill(Gear(32, 31, 16, 11, 8, 5), mark);
          break;
      }
    });
  }
  return sheet;
}

Sheet MakeIcons(const Font& font) {
  Sheet sheet(128, 128, 16, 4);
  // Round badges for the pause-screen and menu buttons: a coloured disc with a white mark.
  auto badge = [&](int frame, Rgba face, auto mark) {
    // Every badge is the same: a darker disc 4 pixels lower, a gradient face lightened toward the
    // top, and a faint inner ring. The mark lambda draws last, so it sits on top.
    Layered(sheet.Cell(frame), 3, kInk, 6, WithAlpha(face, 0.7f), [&](View v) {
      v.Fill(Circle(64, 67, 48), Scaled(face, 0.45f));
      v.Fill(Circle(64, 63, 48), Linear(0, 15, Mix(face, kWhite, 0.45f), 0, 111, face));
      v.Fill(Ring(64, 63, 42, 3), Hex(0xffffff, 0.45f));
      mark(v);
    });
  };
  badge(0, Hex(0x3a8df0), [](View v) { v.Fill(PauseShape(64, 63, 44), kWhite); });
  badge(1, Hex(0xe8434f), [](View v) { v.Fill(CrossShape(64, 63, 44), kWhite); });
  badge(2, Hex(0x8a5cf0), [](View v) {
    // The same roof-and-body house as button 13, scaled up for the 128-pixel cell.
    v.Fill(Union(Polygon({38, 64, 64, 38, 90, 64}), Box(64, 74, 17, 14)), kWhite);
  });
  badge(3, Hex(0x3ccf6e), [](View v) { v.Fill(PlayShape(67, 63, 44), kWhite); });
  badge(4, Hex(0xf09a3a), [](View v) { v.Fill(SpeakerShape(70, 63, 40), kWhite); });
  badge(5, Hex(0xd64fc0), [](View v) { v.Fill(NoteShape(64, 65, 40), kWhite); });
  // Frame 6: the cursor highlight ring, drawn a little larger than the badges it surrounds.
  Layered(sheet.Cell(6), 0, {}, 8, Hex(0x9ff4ff, 1), [](View v) {
    v.Fill(Ring(64, 64, 54, 7), Linear(0, 10, Hex(0xffffff), 0, 118, Hex(0x9ff4ff)));
  });
  badge(7, Hex(0xf2c43a), [](View v) { v.Fill(Star(64, 66, 5, 34, 15), kWhite); });
  // Frame 8: a life (drawn small in the score readout): a bold heart.
  Layered(sheet.Cell(8), 4, kInk, 6, Hex(0xff4a6a, 0.8f), [](View v) {
    v.Fill(HeartShape(64, 64, 56), Linear(0, 20, Hex(0xff9aae), 0, 110, Hex(0xe0203a)));
    // The small white ellipse at the upper left of the heart adds a shine.
    v.Fill(Ellipse(48, 46, 10, 7), Hex(0xffffff, 0.7f));
  });
  // Frame 9: the emblem of the tool the game was made with: a hexagon with braces.
  Layered(sheet.Cell(9), 3, kInk, 6, Hex(0x4de8ff, 0.7f), [&](View v) {
    // Both hexagons use an inner radius of outer × 0.866 (cos 30°) and the same 30-degree turn.
    // The dark inner one leaves an even 12-pixel bright border.
    v.Fill(Star(64, 64, 6, 54, 54 * 0.866f, 30),
           Linear(0, 10, Hex(0x6fe8ff), 0, 118, Hex(0x1a6fb0)));
    v.Fill(Star(64, 64, 6, 42, 42 * 0.866f, 30), Hex(0x0d1a3a));
    Canvas t = font.Render("{ }", 34, 0.9f, 0, Solid(Hex(0x9ff4ff)), 2);
    // Text comes back as its own canvas. It is placed in cell coordinates by adding the cell's
    // origin, then centred on (64, 62).
    v.canvas().Draw(t, v.x0() + 64 - t.width() / 2, v.y0() + 62 - t.height() / 2);
  });
  // Frame 10: the maker's emblem: a comet crossing a ringed planet.
  Layered(sheet.Cell(10), 3, kInk, 8, Hex(0xffb43a, 0.7f), [](View v) {
    v.Fill(Circle(64, 64, 54), Radial(50, 46, 80, Hex(0x3a2a7a), Hex(0x120a2a)));
    PaintPlanet(v, 60, 70, 24, 3);
    v.Fill(Subtract(Ellipse(60, 72, 42, 11), Ellipse(60, 70, 36, 7)), Hex(0xffd27a));
    // The comet's tail fades from fully transparent at x 30 to pale yellow at x 96, where the head
    // circle sits.
    v.Fill(Polygon({30, 28, 86, 32, 96, 38, 86, 44}),
           Linear(30, 0, Hex(0xffb43a, 0), 96, 0, Hex(0xfff4c0)));
    v.Fill(Circle(92, 38, 7), Hex(0xffffff));
  });
  // Frame 11: back / finish.
  badge(11, Hex(0xf09a3a), [](View v) { v.Fill(ArrowShape(62, 63, 44, -90), kWhite); });
  // Frames 12..14: three gear layers drawn on top of each other, turning against each other.
  Layered(sheet.Cell(12), 2, kInk, 0, {}, [](View v) {
    // The three gears nest when stacked. This gear's hole (38) is wider than the middle gear's
    // outer radius (37), and the middle hole (19) is wider than the small gear's outer radius
    // (17). Each gradient spans exactly its gear's height, 64 ± 60 here.
    v.Fill(Gear(64, 64, 60, 48, 12, 38), Linear(0, 4, Hex(0xe8ecf4), 0, 124, Hex(0x8a94aa)));
  });
  Layered(sheet.Cell(13), 2, kInk, 0, {}, [](View v) {
    // The gradient runs from 27 to 101, which is 64 ± 37, the outer radius of this gear.
    v.Fill(Gear(64, 64, 37, 28, 8, 19), Linear(0, 27, Hex(0xffd27a), 0, 101, Hex(0xd0781e)));
  });
  Layered(sheet.Cell(14), 2, kInk, 0, {}, [](View v) {
    // The gradient runs from 47 to 81, which is 64 ± 17, matching this gear's outer radius.
    v.Fill(Gear(64, 64, 17, 12, 6, 5), Linear(0, 47, Hex(0x9ff4ff), 0, 81, Hex(0x1a8fc0)));
  });
  badge(15, Hex(0x3ccf6e), [](View v) { v.Fill(CheckShape(64, 63, 44), kWhite); });
  return sheet;
}

Sheet MakeCircles() {
  Sheet sheet(256, 256, 4, 2);
  // Frame 0: six petals on a ring (flips and breathes in the credits).
  {
    View v = sheet.Cell(0);
    v.Fill(Ring(128, 128, 70, 6), Hex(0xffffff, 0.9f));
    for (int i = 0; i < 6; ++i) {
      float a = i * 60.0f;
      // Each petal covers 44 degrees (a + 8 to a + 52), which leaves 16-degree gaps between the
      // six petals.
      v.Fill(Arc(128, 128, 92, a + 8, a + 52, 14), Hex(0xe8e8e8));
    }
  }
  // Frame 1: a dashed outer ring with studs.
  {
    View v = sheet.Cell(1);
    // Draws 24 dashes of 8 degrees, one every 15 degrees, with 7-degree gaps between them.
    for (int i = 0; i < 24; ++i)
      v.Fill(Arc(128, 128, 112, i * 15.0f + 2, i * 15.0f + 10, 6), kWhite);
    for (int i = 0; i < 8; ++i) {
      // Eight studs are placed one every 45 degrees at radius 98, inside the dashed ring at 112.
      float a = i * kPi / 4;
      v.Fill(Circle(128 + 98 * std::sin(a), 128 - 98 * std::cos(a), 5), Hex(0xdddddd));
    }
    v.Fill(Ring(128, 128, 86, 2), Hex(0xffffff, 0.7f));
  }
  // Frame 2: a toothed ring with spokes.
  {
    View v = sheet.Cell(2);
    // A hole of 84 against a body radius of 92 leaves a thin toothed band rather than a solid
    // gear.
    v.Fill(Gear(128, 128, 104, 92, 18, 84), Hex(0xf0f0f0));
    for (int i = 0; i < 6; ++i) {
      float a = i * kPi / 3;
      // The six spokes run from radius 40 to radius 80 at 60-degree steps. Their inner ends touch
      // the ring of radius 38 drawn next.
      v.Fill(Capsule(128 + 40 * std::sin(a), 128 - 40 * std::cos(a), 128 + 80 * std::sin(a),
                     128 - 80 * std::cos(a), 3),
             Hex(0xcccccc));
    }
    v.Fill(Ring(128, 128, 38, 5), kWhite);
  }
  // Frame 3: a soft halo disc.
  sheet.Cell(3).Fill(Circle(128, 128, 96), Radial(128, 128, 124, kWhite, Hex(0xffffff, 0)), 30);
  return sheet;
}

Sheet MakeOptionIcons(const Font& font) {
  Sheet sheet(68, 68, 49, 7);
  auto icon = [&](int frame, auto draw) {
    // The inner lambda holds draw by reference. Every icon gets the same thin dark edge and no
    // glow.
    Layered(sheet.Cell(frame), 1.5f, kInk, 0, {}, [&](View v) { draw(v); });
  };
  icon(0, [](View v) { v.Fill(ArrowShape(34, 34, 36, -90), kWhite); });
  icon(1, [](View v) {
    // The speaker is shifted 4 pixels left of centre so the two sound arcs to its right fit in the
    // cell.
    v.Fill(SpeakerShape(30, 34, 34), kWhite);
    v.Fill(Arc(34, 34, 12, 50, 130, 3.5f), kWhite);
    v.Fill(Arc(34, 34, 20, 45, 135, 3.5f), kWhite);
  });
  icon(2, [](View v) { v.Fill(NoteShape(34, 36, 36), kWhite); });
  icon(3, [](View v) {
    // The frame is an outer rounded box minus a smaller inner box; the gradient screen fills the
    // opening.
    v.Fill(Subtract(Box(34, 30, 24, 17, 3), Box(34, 30, 19, 12.5f, 1)), kWhite);
    v.Fill(Box(34, 30, 17, 10.5f), Linear(0, 19, Hex(0x9ff4ff), 0, 41, Hex(0x3a8df0)));
    v.Fill(Box(34, 52, 11, 2.5f, 1), kWhite);
    v.Fill(Box(34, 48, 3, 3), kWhite);
  });
  // Frames 4 and 5 differ only in the letter: L when side is 0, R when side is 1.
  for (int side = 0; side < 2; ++side) {
    icon(4 + side, [&font, side](View v) {
      v.Fill(Circle(34, 35, 15), Hex(0x8a94aa));
      v.Fill(Circle(34, 33, 12), kWhite);
      v.Fill(ArrowShape(34, 11, 12, 0), kWhite);
      v.Fill(ArrowShape(34, 58, 12, 180), kWhite);
      // The glyph is copied out of the font, so it can be recoloured before it is drawn.
      Font::GlyphInk g = font.Glyph(side == 0 ? 'L' : 'R', 12, 1.0f);
      for (int y = 0; y < g.ink.height(); ++y)
        for (int x = 0; x < g.ink.width(); ++x) {
          float* p = g.ink.At(x, y);
          // Sets each colour channel to 0.12 times the pixel's alpha. This darkens the letter
          // while keeping its coverage, so it shows against the white disc.
          p[0] = p[1] = p[2] = 0.12f * p[3];
        }
      // The letter is centred at (34, 33), the centre of the white disc.
      v.canvas().Draw(g.ink, v.x0() + 34 - g.ink.width() / 2, v.y0() + 33 - g.ink.height() / 2);
    });
  }
  // Frame 47: the frame-rate display: a speed gauge.
  icon(47, [](View v) {
    v.Fill(Arc(34, 38, 24, -120, 120, 6), kWhite);
    for (int i = 0; i < 5; ++i) {
      // The five ticks fall at −120, −60, 0, 60 and 120 degrees, matching the ends of the arc.
      float a = (-120 + i * 60.0f) * kPi / 180;
      v.Fill(Capsule(34 + 14 * std::sin(a), 38 - 14 * std::cos(a), 34 + 17 * std::sin(a),
                     38 - 17 * std::cos(a), 1.3f),
             kWhite);
    }
    // The needle runs from the hub to (46, 26), 12 right and 12 up, which is the 45-degree
    // position on the dial.
    v.Fill(Capsule(34, 38, 46, 26, 2.5f), Hex(0xff6a5a));
    v.Fill(Circle(34, 38, 4), kWhite);
  });
  // Frame 48: the background tile. It repeats every 64 pixels from the cell's centre, and its
  // motifs stay clear of the tile's edges, so the 2-pixel overlaps of a 64-pixel grid of these
  // 68-pixel cells never double up.
  {
    View v = sheet.Cell(48);
    const float c = 34;
    v.Fill(Star(c, c, 4, 13, 3.5f), kWhite);
    v.Fill(Ring(c, c, 20, 1.5f), Hex(0xffffff, 0.6f));
    for (int i = 0; i < 4; ++i) {
      float a = (45 + i * 90.0f) * kPi / 180;
      // The diagonal dots sit 26 from the centre. The outermost motif, the dots at 27 with radius
      // 1.2, reaches 28.2, so everything stays within x and y 5.8 to 62.2. This keeps clear of the
      // 2-pixel overlaps at 0–2 and 66–68.
      v.Fill(Circle(c + 26 * std::sin(a), c - 26 * std::cos(a), 2.2f), kWhite);
    }
    for (int i = 0; i < 4; ++i) {
      float a = i * 90.0f * kPi / 180;
      v.Fill(Circle(c + 27 * std::sin(a), c - 27 * std::cos(a), 1.2f), Hex(0xffffff, 0.7f));
    }
  }
  return sheet;
}

Canvas MakeScoreboard() {
  Canvas out(256, 256);
  Canvas layer(256, 256);
  View v(layer);
  // A glassy panel: heading tab at the upper left where "Top 5" is written, five row stripes
  // on the left where the scores go.
  v.Fill(Box(128, 132, 118, 112, 18),
         Linear(0, 20, Hex(0x1c1f5a, 0.88f), 0, 244, Hex(0x0b0d2a, 0.92f)));
  // The outer box minus an inner box 5 smaller on each half-size leaves a rim. The rim gets its
  // own brighter gradient over the dark panel.
  v.Fill(Subtract(Box(128, 132, 118, 112, 18), Box(128, 132, 113, 107, 14)),
         Linear(0, 20, Hex(0x9ff4ff), 0, 244, Hex(0x3a8df0)));
  // The gold tab at the upper left is where the heading sits.
  v.Fill(Box(64, 32, 50, 17, 9), Linear(0, 15, Hex(0xffd27a), 0, 49, Hex(0xd0781e)));
  for (int i = 0; i < 5; ++i)
    v.Fill(Box(100, 72 + 28 * i, 80, 11, 5), Hex(0xffffff, i % 2 ? 0.05f : 0.1f));
  v.Fill(Box(214, 132, 3, 84, 2), Hex(0x9ff4ff, 0.35f));
  // The panel is built on a separate layer, the same way as the emblem, so the glow follows the
  // finished outline.
  DrawWithGlow(out, layer, 0, 0, 8, 0.6f, Hex(0x4de8ff, 0.6f));
  return out;
}

}  // namespace cg
