// Particles and the starfield: throwing into the ring, each kind's look, motion and life, the
// number particle's text, freeing off screen, the particle step at the end of an update, and
// scattering, drifting and wrapping the stars; the camera's easing divisors.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/kova/kova_fixture.h"

namespace {

// Non-finite values, fed to throws, star steps and scroll divisors to check what each makes of
// them.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The generator's law worked out here on its own: a step s = s * 1664525 + 1013904223 and the
// draw (s >> 8) / 2^24.
struct Lcg {
  uint32_t s;
  float Next() {
    s = s * 1664525u + 1013904223u;
    // The top 24 bits of the state over 2^24, so a draw lies in [0, 1).
    return float(s >> 8) / 16777216.f;
  }
  // Advances by that many draws and returns the state, which is the seed expected after them.
  uint32_t After(int steps) {
    for (int i = 0; i < steps; ++i) Next();
    return s;
  }
};

class EffectsTest : public KovaTest {
 protected:
  void SetUp() override {
    KovaTest::SetUp();
    // A frame count of 16 for the sheets particles and stars draw from makes their frames wrap at
    // 16.
    for (int slot : {70, 71, 72, 74}) kx_kova_KOVA_ImgD[slot] = 16;
  }
  // Record k of the particle array, kParticleFloats floats long; Star does the same for the star
  // array.
  static float* Particle(int k) { return kx_kova_part.begin() + k * kParticleFloats; }
  static float* Star(int s) { return kx_kova_astar.begin() + s * kStarFloats; }
  // One update's particle step on an empty list.
  static void StepParticles() {
    // Emptying the built list first makes the step's entries start at index 0, where Built reads
    // them.
    kx_kova_Sprtup = 0;
    kx_kova_DoParticles();
  }
  // Every star at the centre, still and without depth (so none moves or wraps), but star 0.
  static void StillStarsBut(float x, float y, float depth) {
    std::fill_n(kx_kova_astar.begin(), kStars * kStarFloats, 0.f);
    for (int s = 0; s < kStars; ++s) {
      Star(s)[kStarX] = 400;
      Star(s)[kStarY] = 300;
    }
    Star(0)[kStarX] = x;
    Star(0)[kStarY] = y;
    Star(0)[kStarDepth] = depth;
  }
  // The glyph frames of the list being built, as the characters they show.
  static std::string Glyphs() {
    std::string text;
    // A glyph's frame is its character minus 32, so adding 32 back rebuilds the text.
    for (int k = 0; k < kx_kova_Sprtup; ++k) text += char(Built(k).frame() + 32);
    return text;
  }
};

// [SECTION] Throwing

TEST_F(EffectsTest, ThrowFillsTheNextRecordFromThreeDrawsAndABouncerFromFour) {
  // The expected velocities fit vx = speed · sin(angle) and vy = -speed · cos(angle), angles going
  // clockwise from up: 225 degrees at speed 1 gives (-0.707, 0.707). The throw then draws, in
  // order, rotation 360r, spin 6r - 3 and tag floor(15.99r), which lies in 0..15.
  const struct {
    const char* name;
    int kind;
    float angle, speed, vx, vy;
    int draws;
  } cases[] = {
      {"up", kParticleSpark, 0, 3, 0, -3, 3},
      {"right", kParticleGlow, 90, 2, 2, 0, 3},
      {"down left", kParticleBurst, 225, 1, -0.70710678f, 0.70710678f, 3},
      {"a bouncer draws its ground", kParticleBouncer, 180, 1, 0, 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeding the shared generator and a local Lcg alike lets the test predict each draw the throw
    // makes.
    kx_random_Seed = 99;
    Lcg g{99};
    kx_kova_KOVA_Partto = 7;
    kx_kova_ThrowParticle(12, 100, c.kind, 6, c.angle, c.speed);
    EXPECT_EQ(kx_kova_KOVA_Partto, 8);
    const float* p = Particle(8);
    EXPECT_EQ(p[kParticleKind], c.kind);
    EXPECT_EQ(p[kParticleX], 12);
    EXPECT_EQ(p[kParticleY], 100);
    EXPECT_NEAR(p[kParticleVX], c.vx, 1e-5);
    EXPECT_NEAR(p[kParticleVY], c.vy, 1e-5);
    EXPECT_EQ(p[kParticleLife], 1);
    EXPECT_EQ(p[kParticleColour], 6);
    EXPECT_FLOAT_EQ(p[kParticleRotation], 360 * g.Next());
    EXPECT_FLOAT_EQ(p[kParticleSpin], 6 * g.Next() - 3);
    const float tag = std::floor(15.99f * g.Next());
    if (c.kind != kParticleBouncer) {
      EXPECT_EQ(p[kParticleTag], tag);
    } else {  // a fourth draw puts the ground height over the tag
      // The ground is y + 32r - 16, which for y 100 lies between 84 and 116.
      EXPECT_FLOAT_EQ(p[kParticleGround], 100 + 32 * g.Next() - 16);
      EXPECT_GE(p[kParticleGround], 84);
      EXPECT_LE(p[kParticleGround], 116);
    }
    EXPECT_EQ(kx_random_Seed, Lcg{99}.After(c.draws));
  }
}

TEST_F(EffectsTest, The251stThrowOverwritesTheFirst) {
  // From a cleared ring throw i lands in record (i + 1) % 250, so throw 249 takes record 0 and
  // throw 250 overwrites record 1, where throw 0 was; record 250 is never written.
  for (int i = 0; i <= 250; ++i) kx_kova_ThrowParticle(float(i), 0, kParticleGlow, 1, 0, 0);
  EXPECT_EQ(kx_kova_KOVA_Partto, 1);
  EXPECT_EQ(Particle(1)[kParticleX], 250);  // was the first throw's
  EXPECT_EQ(Particle(2)[kParticleX], 1);
  EXPECT_EQ(Particle(0)[kParticleX], 249);
  EXPECT_EQ(Particle(250)[kParticleKind], 0);  // the ring ends before the last record

  const struct {
    int cursor, next;
  } cursors[] = {{248, 249}, {249, 0}, {-1, 0}, {-251, 0}, {1000, 1}, {2147483647, 148}};
  for (const auto& c : cursors) {
    SCOPED_TRACE(c.cursor);
    kx_kova_KOVA_Partto = c.cursor;
    kx_kova_ThrowParticle(1, 2, kParticleGlow, 1, 0, 0);
    EXPECT_EQ(kx_kova_KOVA_Partto, c.next);
  }
}

TEST_F(EffectsTest, ADirectionThatIsNotANumberThrowsAStillParticle) {
  const struct { float angle, speed; } cases[] = {{kNaN, 2}, {kInf, 2}, {90, kInf}, {-kInf, kNaN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + " degrees at " + std::to_string(c.speed));
    // With an angle or speed that is not finite the particle is still at its throw point after a
    // step and is drawn there.
    kx_kova_ThrowParticle(400, 300, kParticleGlow, 1, c.angle, c.speed);
    StepParticles();
    const float* p = Particle(kx_kova_KOVA_Partto);
    EXPECT_EQ(p[kParticleX], 400);
    EXPECT_EQ(p[kParticleY], 300);
    ASSERT_EQ(kx_kova_Sprtup, 1);
    EXPECT_EQ(Built(0).x(), 400);
    kx_kova_ResetParticles();
  }
}

// [SECTION] The particle step

TEST_F(EffectsTest, EachKindHasItsSheetSizeFadeAndMotion) {
  // The motion beyond the velocity, from the kind's draws in order.
  using Motion = void (*)(Lcg & g, float& vx, float& vy);
  // Each motion replays the kind's draws, in the order the step makes them, on a copy of the
  // generator, to predict the new velocity and the seed.
  const struct {
    const char* name;
    int kind;
    float ground;  // written into the record after the throw
    int slot;
    float size, fade;
    bool wobbles;
    Motion motion;
  } cases[] = {
      {"smoke rises", kParticleSmoke, 0, 72, 1, 0.02f, true,
       [](Lcg& g, float& vx, float& vy) {
         vy -= 0.075f * g.Next() + 0.025f;
         vx *= 0.03f * g.Next() + 0.95f;
       }},
      {"slow smoke rises half as fast", kParticleSlowSmoke, 0, 72, 1, 0.01f, true,
       [](Lcg& g, float& vx, float& vy) {
         vy -= 0.0375f * g.Next() + 0.0125f;
         vx *= 0.03f * g.Next() + 0.95f;
       }},
      {"a spark falls", kParticleSpark, 0, 70, 0.3f, 0.02f, false,
       [](Lcg& g, float& vx, float& vy) {
         vy += 0.15f * g.Next() + 0.1f;
         vx *= 0.03f * g.Next() + 0.95f;
       }},
      {"a bouncer above its ground falls", kParticleBouncer, 1000, 70, 0.3f, 0.02f, false,
       [](Lcg& g, float& vx, float& vy) {
         vy += 0.15f * g.Next() + 0.15f;
         vx *= 0.014f * g.Next() + 0.985f;
       }},
      {"a bouncer below its ground bounces", kParticleBouncer, 200, 70, 0.3f, 0.02f, false,
       [](Lcg& g, float& vx, float& vy) {
         vy += 0.15f * g.Next() + 0.15f;
         vy = -(1.5f * g.Next() + 2.5f);
         vx *= 0.014f * g.Next() + 0.985f;
       }},
      {"a glow drifts", kParticleGlow, 0, 71, 0.3f, 0.015f, false, [](Lcg&, float&, float&) {}},
      {"a burst slows", kParticleBurst, 0, 71, 0.5f, 0.015f, false,
       [](Lcg& g, float& vx, float& vy) {
         vx *= 0.04f * g.Next() + 0.92f;
         vy *= 0.04f * g.Next() + 0.92f;
       }},
      {"another kind is a big shape", 7, 0, 70, 1, 0.02f, false, [](Lcg&, float&, float&) {}},
  };
  // Entries are drawn at the position less the camera, so at x - 10 and y + 20.
  kx_kova_scrx = 10;
  kx_kova_scry = -20;
  host->ms = 75 * 24;  // the wobble of record 21 is then at 75 + 21 * 35 = 810 degrees: +0.3
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kx_kova_ResetParticles();
    // The throw lands in record 21, whose frame on a 16-frame sheet is 21 % 16 = 5, and at 90
    // degrees and speed 2 its velocity is (2, 0).
    kx_kova_KOVA_Partto = 20;
    kx_kova_ThrowParticle(400, 300, c.kind, 3, 90, 2);
    float* p = Particle(21);
    // The ground written here chooses the bouncer's case: with y growing downwards, y 300 is above
    // a ground at 1000 and below one at 200.
    p[kParticleGround] = c.ground;
    float vx = p[kParticleVX], vy = p[kParticleVY];
    // The step moves by the velocity before changing it, so the expected position uses the throw's
    // velocity, and the rotation is advanced by the spin and wrapped at 360.
    const float x = 400 + vx, y = 300 + vy;
    const float rotation = std::fmod(p[kParticleRotation] + p[kParticleSpin], 360.f);
    // Taken from the seed after the throw, so g predicts only the step's draws.
    Lcg g{kx_random_Seed};
    c.motion(g, vx, vy);

    StepParticles();
    EXPECT_FLOAT_EQ(p[kParticleVX], vx);
    EXPECT_FLOAT_EQ(p[kParticleVY], vy);
    EXPECT_EQ(kx_random_Seed, g.s);  // exactly the kind's draws
    EXPECT_NEAR(p[kParticleX], x + (c.wobbles ? 0.3f : 0), 1e-4);
    EXPECT_FLOAT_EQ(p[kParticleLife], 1 - c.fade);

    ASSERT_EQ(kx_kova_Sprtup, 1);
    const Entry e = Built(0);
    EXPECT_EQ(e.kind(), kKindImage);
    EXPECT_EQ(e.slot(), c.slot);
    EXPECT_EQ(e.frame(), 5);         // record 21 of 16 frames
    EXPECT_FLOAT_EQ(e.x(), x - 10);  // taken before the wobble, less the camera
    EXPECT_FLOAT_EQ(e.y(), y + 20);
    EXPECT_FLOAT_EQ(e.e[kEntryScaleX], c.size);
    EXPECT_FLOAT_EQ(e.e[kEntryScaleY], c.size);
    EXPECT_FLOAT_EQ(e.e[kEntryRotation], rotation);
    EXPECT_EQ(e.alpha(), 1);                             // the life before this update's fade
    EXPECT_EQ(e.blue(), 25.5f);                          // yellow
    EXPECT_EQ(kx_kova_KOVA_DrawStyle[kStyleScaleX], 1);  // the style is left reset
  }
}

// Colours 1 to 9 take the palette at full brightness; any other value, down to the smallest int,
// gives grey at 76.5 on each channel.
TEST_F(EffectsTest, ColourIsThePaletteAtFullBrightnessAndGreyOutside1To9) {
  const struct {
    int colour;
    float r, g, b;
  } cases[] = {{4, 25.5f, 255, 25.5f},    {9, 255, 255, 255},
               {1, 255, 25.5f, 25.5f},    {0, 76.5f, 76.5f, 76.5f},
               {10, 76.5f, 76.5f, 76.5f}, {-2147483647 - 1, 76.5f, 76.5f, 76.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    kx_kova_ResetParticles();
    kx_kova_ThrowParticle(400, 300, kParticleGlow, c.colour, 0, 0);
    StepParticles();
    ASSERT_EQ(kx_kova_Sprtup, 1);
    EXPECT_NEAR(Built(0).red(), c.r, 1e-3);
    EXPECT_NEAR(Built(0).green(), c.g, 1e-3);
    EXPECT_NEAR(Built(0).blue(), c.b, 1e-3);
  }
}

TEST_F(EffectsTest, EachKindLivesOneOverItsFadeUpdatesAndFadesOut) {
  const struct {
    int kind, updates;
    float lastSize, lastAlpha;  // as shown in the last update
  } cases[] = {
      {kParticleSmoke, 50, 4.92f, 0.02f},
      {kParticleSlowSmoke, 100, 4.96f, 0.01f},
      {kParticleSpark, 50, 0.3f, 0.02f},
      {kParticleBouncer, 50, 0.3f, 0.02f},
      {kParticleGlow, 67, 0.3f, 0.01f},
      {kParticleBurst, 67, 0.5f, 0.01f},
      {7, 50, 1, 0.02f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    kx_kova_ResetParticles();
    kx_kova_ThrowParticle(400, 300, c.kind, 1, 0, 0);
    const float* p = Particle(kx_kova_KOVA_Partto);
    for (int u = 1; u < c.updates; ++u) StepParticles();
    // One update short of its life the record is still in use; the last step shows it once more
    // and then frees it, and the next draws nothing.
    EXPECT_GT(p[kParticleKind], 0);
    StepParticles();
    EXPECT_EQ(p[kParticleKind], 0);
    EXPECT_EQ(p[kParticleLife], 0);
    ASSERT_EQ(kx_kova_Sprtup, 1);
    EXPECT_NEAR(Built(0).e[kEntryScaleX], c.lastSize, 1e-4);
    EXPECT_NEAR(Built(0).alpha(), c.lastAlpha, 1e-4);
    StepParticles();
    EXPECT_EQ(kx_kova_Sprtup, 0);
  }
}

TEST_F(EffectsTest, ABouncerBouncesOnceBelowItsGroundBetween84And116) {
  for (uint32_t seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u}) {
    SCOPED_TRACE(seed);
    kx_kova_ResetParticles();
    kx_random_Seed = seed;
    kx_kova_ThrowParticle(400, 100, kParticleBouncer, 1, 0, 0);
    const float* p = Particle(kx_kova_KOVA_Partto);
    const float ground = p[kParticleGround];
    EXPECT_GE(ground, 84);
    EXPECT_LE(ground, 116);
    int bounces = 0;
    // Thrown still from y 100, the bouncer falls while at or above its ground and, on the first
    // update that finds it below, gets an upward velocity in [-4, -2.5], the -(1.5r + 2.5) of the
    // motion table.
    for (int u = 0; u < 20 && bounces == 0; ++u) {
      StepParticles();
      if (p[kParticleVY] < 0) {
        ++bounces;
        EXPECT_GT(p[kParticleY], ground);
        EXPECT_GT(p[kParticleVY], -4);
        EXPECT_LE(p[kParticleVY], -2.5f);
      } else {
        EXPECT_LE(p[kParticleY], ground);
      }
    }
    EXPECT_EQ(bounces, 1);
  }
}

TEST_F(EffectsTest, ANumberRisesAtMost035AnUpdateAndShowsFor50Updates) {
  UseFont();
  kx_kova_ThrowParticle(400, 300, kParticleScore, 9, 0, 0);
  float* p = Particle(kx_kova_KOVA_Partto);
  // A score particle shows its number field as text, here 1234, drawn at scale 0.3.
  p[kParticleNumber] = 1234.7f;
  float rise = 0;
  for (int u = 1; u <= 50; ++u) {
    SCOPED_TRACE(u);
    const float y = p[kParticleY];
    StepParticles();
    // Each update raises the number by at most 0.35, and the last rise is 0.35 itself.
    rise = y - p[kParticleY];
    EXPECT_GE(rise, 0);
    EXPECT_LE(rise, 0.35f + 1e-4f);
    EXPECT_EQ(Glyphs(), "1234");
  }
  EXPECT_NEAR(rise, 0.35f, 1e-4);
  EXPECT_EQ(Built(0).e[kEntryScaleX], 0.3f);
  EXPECT_EQ(p[kParticleKind], 0);
  StepParticles();
  EXPECT_EQ(kx_kova_Sprtup, 0);
}

TEST_F(EffectsTest, ANumberIsShownTruncatedTowardZeroAndFollowsChanges) {
  UseFont();
  kx_kova_ThrowParticle(400, 300, kParticleScore, 9, 0, 0);
  float* p = Particle(kx_kova_KOVA_Partto);
  const struct {
    float number;
    const char* shown;
  } cases[] = {{-5.9f, "-5"}, {77, "77"}, {kNaN, "0"}, {3e9f, "2147483647"}, {0, "0"}};
  // The shown text fits truncation toward zero within the int range: -5.9 shows -5, 3e9 shows
  // 2147483647 and NaN shows 0; it follows the field from one update to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    p[kParticleNumber] = c.number;
    StepParticles();
    EXPECT_EQ(Glyphs(), c.shown);
  }

  kx_kova_KOVA_Font = 0;  // without a font the number moves but shows nothing
  const float y = p[kParticleY];
  StepParticles();
  EXPECT_EQ(kx_kova_Sprtup, 0);
  EXPECT_LT(p[kParticleY], y);
}

TEST_F(EffectsTest, AParticleMoreThan128UnitsOffScreenIsFreedAfterItsLastShow) {
  const struct {
    const char* name;
    float x, y;  // screen position
    bool freed;
  } cases[] = {
      {"on the left margin", -128, 300, false},
      {"past the left margin", -128.5f, 300, true},
      {"on the top margin", 400, -128, false},
      {"past the top margin", 400, -128.5f, true},
      {"on the right margin", 928, 300, false},
      {"past the right margin", 928.5f, 300, true},
      {"on the bottom margin", 400, 728, false},
      {"past the bottom margin", 400, 728.5f, true},
      {"nowhere", kNaN, 300, true},
  };
  // With the camera at (100, 50) each throw is placed at its screen position plus the camera. The
  // margins fit an 800 by 600 screen with 128 units on each side: -128, 928 and 728 are kept, half
  // a unit further is freed.
  kx_kova_scrx = 100;
  kx_kova_scry = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kx_kova_ResetParticles();
    kx_kova_ThrowParticle(c.x + 100, c.y + 50, kParticleGlow, 1, 0, 0);
    StepParticles();
    // Every case is drawn once, so freeing happens only after the particle's last show; a position
    // that is not a number is freed too.
    EXPECT_EQ(kx_kova_Sprtup, 1);
    EXPECT_EQ(Particle(kx_kova_KOVA_Partto)[kParticleKind] == 0, c.freed);
  }
}

TEST_F(EffectsTest, ResetFreesEveryRecord) {
  // 300 throws go round the ring more than once; record 250, which throws never reach, is filled
  // by hand to show that the step and the reset both cover it: 251 entries before the reset, none
  // after.
  for (int i = 0; i < 300; ++i) kx_kova_ThrowParticle(400, 300, kParticleGlow, 1, 0, 0);
  Particle(250)[kParticleKind] = kParticleGlow;
  Particle(250)[kParticleX] = 400;
  StepParticles();
  EXPECT_EQ(kx_kova_Sprtup, 251);
  kx_kova_ResetParticles();
  StepParticles();
  EXPECT_EQ(kx_kova_Sprtup, 0);
}

TEST_F(EffectsTest, TheEndOfAnUpdateAppendsParticlesInRecordOrderOnTop) {
  kx_kova_KOVA_Partto = 248;  // the throws land in records 249, 0 and 1
  for (float x : {100.f, 200.f, 300.f}) kx_kova_ThrowParticle(x, 300, kParticleGlow, 1, 0, 0);
  kx_kova_Sprtup = 0;
  for (int i = 0; i < 20; ++i) kx_kova_Rect(float(i), 0, 1, 1);
  kx_kova_Buffer();
  ASSERT_EQ(kx_kova_Bufferup, 23);
  // The step appends particles in record order, not throw order, after everything built: the
  // throws to 249, 0 and 1 appear as 200, 300 and then 100, each with the frame of its record
  // modulo 16.
  const struct {
    float x;
    int frame;
  } expected[] = {{200, 0}, {300, 1}, {100, 249 % 16}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Entry e{kx_kova_KOVA_Buffer.begin() + (20 + i) * kEntryFloats};
    EXPECT_EQ(e.kind(), kKindImage);
    EXPECT_EQ(e.slot(), 71);
    EXPECT_EQ(e.x(), expected[i].x);
    EXPECT_EQ(e.frame(), expected[i].frame);
  }
  // The last rectangle is still entry 19, so the particles came after the built list.
  EXPECT_EQ(kx_kova_KOVA_Buffer[19 * kEntryFloats + kEntryKind], kKindRect);
}

// [SECTION] Starfield

TEST_F(EffectsTest, ResetStarsScattersAFieldSeededByTheClock) {
  // ResetStars reseeds both KOVA_Seed and the shared generator from the clock, skips 21 draws,
  // then makes six per star in this order: frame, x in [-128, 928), y in [-128, 728), depth in
  // [0.25, 0.9), rotation, and spin in [-2, 2).
  host->ms = 5000;
  kx_kova_ResetStars();
  EXPECT_EQ(kx_kova_KOVA_Seed, 5000);
  Lcg g{5000};
  g.After(21);
  EXPECT_EQ(Star(0)[kStarFrame], std::floor(15.99f * g.Next()));
  EXPECT_FLOAT_EQ(Star(0)[kStarX], 1056 * g.Next() - 128);
  EXPECT_FLOAT_EQ(Star(0)[kStarY], 856 * g.Next() - 128);
  EXPECT_FLOAT_EQ(Star(0)[kStarDepth], 0.65f * g.Next() + 0.25f);
  EXPECT_FLOAT_EQ(Star(0)[kStarRotation], 360 * g.Next());
  EXPECT_FLOAT_EQ(Star(0)[kStarSpin], 4 * g.Next() - 2);
  EXPECT_EQ(kx_random_Seed, Lcg{5000}.After(21 + 6 * kStars));  // the shared generator moves on
  for (int s = 0; s < kStars; ++s) {
    const float* star = Star(s);
    EXPECT_TRUE(star[kStarFrame] >= 0 && star[kStarFrame] <= 15) << s;
    EXPECT_TRUE(star[kStarX] >= -128 && star[kStarX] < 928) << s;
    EXPECT_TRUE(star[kStarY] >= -128 && star[kStarY] < 728) << s;
    EXPECT_TRUE(star[kStarDepth] >= 0.25f && star[kStarDepth] < 0.9f) << s;
  }

  const std::vector<float> first(kx_kova_astar.begin(), kx_kova_astar.begin() + 2600);
  // The seed set here does not matter, as the clock reseeds the generator: the same clock gives
  // the same field, one a millisecond later a different one.
  kx_random_Seed = 1;
  kx_kova_ResetStars();  // same clock: the same field
  EXPECT_EQ(std::vector<float>(kx_kova_astar.begin(), kx_kova_astar.begin() + 2600), first);
  host->ms = 5001;
  kx_kova_ResetStars();
  EXPECT_NE(std::vector<float>(kx_kova_astar.begin(), kx_kova_astar.begin() + 2600), first);
}

// Each star moves by the step times its depth, with the camera's scroll added to the step when
// follow is 1: (-0.5 + 3) · 0.5 = 1.25 gives x 401.25 and (1 - 2) · 0.5 = -0.5 gives y 299.5; a
// step that is not finite counts as zero.
TEST_F(EffectsTest, StarsMoveByTheirDepthAndDraw) {
  const struct {
    const char* name;
    float dx, dy;
    int follow;
    float x, y;  // star 0 (depth 0.5) afterwards
  } cases[] = {
      {"half a unit left", -0.5f, 0, 0, 399.75f, 300},
      {"the camera's step is added", -0.5f, 1, 1, 401.25f, 299.5f},
      {"the camera's step is added only on request", -0.5f, 1, 0, 399.75f, 300.5f},
      {"a step that is not a number is none", kNaN, kInf, 0, 400, 300},
  };
  kx_kova_KOVA_ScrollX = 3;
  kx_kova_KOVA_ScrollY = -2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StillStarsBut(400, 300, 0.5f);
    // The frame 7.9 is drawn as 7, the rotation 350 + 20 as 10, and alpha is the depth times the
    // last argument: 0.5 · 0.8 = 0.4, and 0.9 · 0.8 = 0.72 for star 1.
    Star(0)[kStarFrame] = 7.9f;
    Star(0)[kStarRotation] = 350;
    Star(0)[kStarSpin] = 20;
    Star(1)[kStarDepth] = 0.9f;
    kx_random_Seed = 42;
    kx_kova_Sprtup = 0;
    kx_kova_DoStars(c.dx, c.dy, c.follow, 0.75f, 0.8f);
    EXPECT_EQ(kx_random_Seed, 42u);  // nothing wrapped, nothing drawn
    ASSERT_EQ(kx_kova_Sprtup, kStars);
    const Entry e = Built(0);
    EXPECT_EQ(e.slot(), 74);
    EXPECT_FLOAT_EQ(e.x(), c.x);
    EXPECT_FLOAT_EQ(e.y(), c.y);
    EXPECT_EQ(e.frame(), 7);
    EXPECT_FLOAT_EQ(e.e[kEntryRotation], 10);
    EXPECT_FLOAT_EQ(e.e[kEntryScaleY], 0.75f);
    EXPECT_FLOAT_EQ(e.alpha(), 0.4f);
    EXPECT_FLOAT_EQ(Built(1).alpha(), 0.72f);
    EXPECT_EQ(kx_kova_KOVA_DrawStyle[kStyleScaleX], 1);
  }
}

// A star is moved first and then tested: past 128 units beyond the 800 by 600 screen it takes the
// opposite margin, then draws the other axis and a new depth. -127.8 - 0.5 = -128.3 crosses, while
// -127.5 - 0.5 = -128 only reaches the margin and keeps its place, depth and the seed.
TEST_F(EffectsTest, AStarPast128UnitsOffAnEdgeReentersAtTheOppositeOne) {
  constexpr int kNone = -1;
  const struct {
    const char* name;
    float x, y, dx, dy;
    int axis;    // the axis it re-enters on, kNone when it stays
    float at;    // there, on that axis
    float span;  // the other axis is drawn from 0..span
  } cases[] = {
      {"left", -127.8f, 300, -1, 0, kStarX, 928, 600},
      {"top", 400, -127.8f, 0, -1, kStarY, 728, 800},
      {"right", 927.8f, 300, 1, 0, kStarX, -128, 600},
      {"bottom", 400, 727.8f, 0, 1, kStarY, -128, 800},
      {"onto the left margin only", -127.5f, 300, -1, 0, kNone, 0, 0},
      {"onto the bottom margin only", 400, 727.5f, 0, 1, kNone, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StillStarsBut(c.x, c.y, 0.5f);
    kx_random_Seed = 7;
    Lcg g{7};
    kx_kova_Sprtup = 0;
    kx_kova_DoStars(c.dx, c.dy, 0, 1, 1);
    const float* star = Star(0);
    if (c.axis == kNone) {
      EXPECT_EQ(star[kStarX], c.x + c.dx * 0.5f);
      EXPECT_EQ(star[kStarY], c.y + c.dy * 0.5f);
      EXPECT_EQ(star[kStarDepth], 0.5f);
      EXPECT_EQ(kx_random_Seed, 7u);
      continue;
    }
    const int other = c.axis == kStarX ? kStarY : kStarX;
    EXPECT_EQ(star[c.axis], c.at);
    EXPECT_FLOAT_EQ(star[other], c.span * g.Next());
    EXPECT_FLOAT_EQ(star[kStarDepth], 0.65f * g.Next() + 0.25f);
    EXPECT_EQ(kx_random_Seed, g.s);
    EXPECT_EQ(Built(0).x(), star[kStarX]);  // drawn where it re-entered
    EXPECT_EQ(Built(0).alpha(), 0.5f);      // at the depth it had before
  }
}

// [SECTION] Camera easing

TEST_F(EffectsTest, ScrollDivisorsTakeTheirDefaultsAndStayAtLeast1) {
  const struct {
    float sx, sy, x, y;
  } cases[] = {
      {-3717, -3717, 8, 8}, {12, -3717, 12, 12}, {4, 6, 4, 6},       {-3717, 3, 8, 3},
      {0, -3717, 1, 1},     {-5, 0.5f, 1, 1},    {kNaN, kNaN, 8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sx) + ", " + std::to_string(c.sy));
    kx_kova_SetScrollSpeed(c.sx, c.sy);
    EXPECT_EQ(kx_kova_KOVA_ScrollSpeedX, c.x);
    EXPECT_EQ(kx_kova_KOVA_ScrollSpeedY, c.y);
  }
}

}  // namespace
