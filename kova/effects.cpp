// Particles, the starfield and the camera's easing divisors. Every random draw here comes from
// the framework's one generator, in a fixed order per record, so a game replays the same.
//
// [SECTION] Particles
// [SECTION] Starfield
// [SECTION] Camera easing
#include "kova/effects.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "kova/angles.h"
#include "kova/draw.h"
#include "kova/random.h"
#include "kova/text.h"
#include "runtime/kxmath.h"

namespace {

// Image slots of the effect sheets, 16 frames each.
constexpr int kSlotShapeFull = 70;  // big filled shapes
constexpr int kSlotShape = 71;      // small shapes
constexpr int kSlotSmoke = 72;      // puffs
constexpr int kSlotStars = 74;      // stars
constexpr int kSlotText = 0;        // a particle drawn as text in the framework font

constexpr int kSheetFrames = 16;             // record k shows frame k mod 16 of its sheet
constexpr float kMargin = 128;               // units beyond the screen's edges an effect may stray
constexpr int kWobbleMsPerDegree = 24;       // the smoke's sideways wobble turns with the clock
constexpr int kWobbleDegreesPerRecord = 35;  // and is out of step from one record to the next
constexpr float kDefaultScrollDivisor = 8;
// Life left below which a particle is spent. Fades of 0.02, 0.015 and 0.01 taken from 1 in
// single precision leave a crumb of life (4e-7 after 50 fades of 0.02) where the exact sum
// reaches 0; counting that crumb as spent keeps lives at 50, 67 and 100 updates.
constexpr float kSpentLife = 1e-4f;

// fmod(degrees, 360): the remainder's call is needed only once the angle is a turn or more.
float WithinATurn(float degrees) {
  return degrees > -360.f && degrees < 360.f ? degrees : std::fmod(degrees, 360.f);
}

// [SECTION] Particles

// How a particle looks this update.
struct Look {
  int slot;    // image sheet, or kSlotText
  float size;  // scale on both axes
  float fade;  // life lost per update
};

// The kind a record holds as a ParticleKind, or 0 for a kind without motion of its own.
int KindOf(float kind) {
  return kind >= 1 && kind <= float(kParticleSlowSmoke) && kind == std::trunc(kind) ? int(kind) : 0;
}

// Gives record k (p) its kind's motion beyond its velocity, taking the kind's draws in order,
// and returns how it looks.
Look Move(float* p, int k) {
  const int kind = KindOf(p[kParticleKind]);
  switch (kind) {
    case kParticleSmoke:
    case kParticleSlowSmoke: {
      const bool slow = kind == kParticleSlowSmoke;
      p[kParticleVY] -=
          slow ? 0.0375f * kx_random_Next() + 0.0125f : 0.075f * kx_random_Next() + 0.025f;
      p[kParticleVX] *= 0.03f * kx_random_Next() + 0.95f;
      // The wobble moves x after the screen position was taken: it shows in the next update.
      const int degrees =
          (kx_app_Millisecs() / kWobbleMsPerDegree % 360 + kWobbleDegreesPerRecord * k) % 360;
      p[kParticleX] += 0.3f * SinDeg(float(degrees));
      return {kSlotSmoke, 5 - 4 * p[kParticleLife], slow ? 0.01f : 0.02f};
    }
    case kParticleSpark:
      p[kParticleVY] += 0.15f * kx_random_Next() + 0.1f;
      p[kParticleVX] *= 0.03f * kx_random_Next() + 0.95f;
      return {kSlotShapeFull, 0.3f, 0.02f};
    case kParticleBouncer:
      p[kParticleVY] += 0.15f * kx_random_Next() + 0.15f;
      if (p[kParticleY] > p[kParticleGround]) p[kParticleVY] = -(1.5f * kx_random_Next() + 2.5f);
      p[kParticleVX] *= 0.014f * kx_random_Next() + 0.985f;
      return {kSlotShapeFull, 0.3f, 0.02f};
    case kParticleGlow:
      return {kSlotShape, 0.3f, 0.015f};
    case kParticleBurst:
      p[kParticleVX] *= 0.04f * kx_random_Next() + 0.92f;
      p[kParticleVY] *= 0.04f * kx_random_Next() + 0.92f;
      return {kSlotShape, 0.5f, 0.015f};
    case kParticleScore:
      p[kParticleVY] = std::max(p[kParticleVY] - 0.02f, -0.35f);  // rises at most 0.35 an update
      return {kSlotText, 0.3f, 0.02f};
    default:
      return {kSlotShapeFull, 1, 0.02f};
  }
}

// The text of each record's number, made when the number first shows and kept while it stays
// the same, so a number particle builds its text once rather than every update.
String numberText[kParticleRecords];
int numberShown[kParticleRecords];

void ShowNumber(int k, float x, float y, float number) {
  if (kx_kova_KOVA_Font == 0) return;
  const int n = kx_math_TruncToInt(number);
  if (numberText[k].Length() == 0 || numberShown[k] != n) {
    numberText[k] = String(n);
    numberShown[k] = n;
  }
  kx_kova_Text(x, y, numberText[k], 1, 1, 0, 0);
}

void Free(float* p) {
  p[kParticleKind] = 0;
  p[kParticleLife] = 0;
}

}  // namespace

void kx_kova_ThrowParticle(float x, float y, int kind, int colour, float angle, float speed) {
  // The cursor is a plain global; one outside the ring still lands on a record of it.
  const int k = (kx_kova_KOVA_Partto % kParticleRing + 1 + kParticleRing) % kParticleRing;
  kx_kova_KOVA_Partto = k;
  float* p = kx_kova_part.begin() + k * kParticleFloats;
  float vx = SinDeg(angle) * speed, vy = -speed * CosDeg(angle);
  // An angle or speed that is not a number gives no direction: the particle stays put.
  if (!std::isfinite(vx) || !std::isfinite(vy)) vx = vy = 0;
  p[kParticleKind] = float(kind);
  p[kParticleX] = x;
  p[kParticleY] = y;
  p[kParticleVX] = vx;
  p[kParticleVY] = vy;
  p[kParticleLife] = 1;
  p[kParticleColour] = float(colour);
  p[kParticleRotation] = 360 * kx_random_Next();
  p[kParticleSpin] = 6 * kx_random_Next() - 3;
  p[kParticleTag] = std::floor(15.99f * kx_random_Next());
  if (kind == kParticleBouncer) p[kParticleGround] = y + 32 * kx_random_Next() - 16;
}

void kx_kova_DoParticles() {
  kx_kova_ResetDraw();
  const float right = float(kx_kova_jscrw) + kMargin, bottom = float(kx_kova_jscrh) + kMargin;
  for (int k = 0; k < kParticleRecords; ++k) {
    float* p = kx_kova_part.begin() + k * kParticleFloats;
    if (!(p[kParticleKind] > 0)) continue;
    p[kParticleX] += p[kParticleVX];
    p[kParticleY] += p[kParticleVY];
    p[kParticleRotation] = WithinATurn(p[kParticleRotation] + p[kParticleSpin]);
    const float x = p[kParticleX] - kx_kova_scrx, y = p[kParticleY] - kx_kova_scry;
    const Look look = Move(p, k);

    const float colour = p[kParticleColour];
    kx_kova_Ink(colour >= 1 && colour <= 9 ? int(colour) : 0, 1);
    kx_kova_SetSize(look.size, look.size);
    kx_kova_SetRot(p[kParticleRotation]);
    kx_kova_Alpha(p[kParticleLife]);
    if (look.slot == kSlotText) {
      ShowNumber(k, x, y, p[kParticleNumber]);
    } else {
      kx_kova_DrawImg(look.slot, x, y, k % kSheetFrames);
    }

    p[kParticleLife] -= look.fade;
    if (p[kParticleLife] <= kSpentLife) Free(p);
    // Written as "not inside" so that a position that is not a number is freed as well.
    if (!(x >= -kMargin && y >= -kMargin && x <= right && y <= bottom)) Free(p);
  }
  kx_kova_ResetDraw();
}

void kx_kova_ResetParticles() {
  // Every record a throw can reach, and the kind of the one after them, which frees it.
  std::fill_n(kx_kova_part.begin(), kParticleRing * kParticleFloats + 1, 0.f);
}

// [SECTION] Starfield

namespace {

float NewDepth() { return 0.65f * kx_random_Next() + 0.25f; }

// Puts a star that left across one edge back in on the opposite edge (axis set to `at`), at a
// random place along it (0..span on the other axis) and a new depth.
void Reenter(float* star, int axis, float at, float span) {
  star[axis] = at;
  star[axis == kStarX ? kStarY : kStarX] = span * kx_random_Next();
  star[kStarDepth] = NewDepth();
}

}  // namespace

void kx_kova_ResetStars() {
  kx_kova_SeedRnd(kx_app_Millisecs());
  const float w = float(kx_kova_jscrw), h = float(kx_kova_jscrh);
  for (int s = 0; s < kStars; ++s) {
    float* star = kx_kova_astar.begin() + s * kStarFloats;
    star[kStarFrame] = std::floor(15.99f * kx_random_Next());
    star[kStarX] = (w + 2 * kMargin) * kx_random_Next() - kMargin;
    star[kStarY] = (h + 2 * kMargin) * kx_random_Next() - kMargin;
    star[kStarDepth] = NewDepth();
    star[kStarRotation] = 360 * kx_random_Next();
    star[kStarSpin] = 4 * kx_random_Next() - 2;
  }
}

void kx_kova_DoStars(float dx, float dy, int followCamera, float size, float brightness) {
  if (followCamera == 1) {
    dx += kx_kova_KOVA_ScrollX;
    dy += kx_kova_KOVA_ScrollY;
  }
  // A step that is not a number would leave every star where no edge can bring it back.
  if (!std::isfinite(dx)) dx = 0;
  if (!std::isfinite(dy)) dy = 0;
  kx_kova_ResetDraw();
  kx_kova_SetSize(size, size);
  const float w = float(kx_kova_jscrw), h = float(kx_kova_jscrh);
  for (int s = 0; s < kStars; ++s) {
    float* star = kx_kova_astar.begin() + s * kStarFloats;
    kx_kova_Alpha(star[kStarDepth] * brightness);
    star[kStarX] += dx * star[kStarDepth];
    star[kStarY] += dy * star[kStarDepth];
    star[kStarRotation] = WithinATurn(star[kStarRotation] + star[kStarSpin]);
    if (star[kStarX] < -kMargin) Reenter(star, kStarX, w + kMargin, h);
    if (star[kStarY] < -kMargin) Reenter(star, kStarY, h + kMargin, w);
    if (star[kStarX] > w + kMargin) Reenter(star, kStarX, -kMargin, h);
    if (star[kStarY] > h + kMargin) Reenter(star, kStarY, -kMargin, w);
    kx_kova_SetRot(star[kStarRotation]);
    kx_kova_DrawImg(kSlotStars, star[kStarX], star[kStarY], kx_math_TruncToInt(star[kStarFrame]));
  }
  kx_kova_ResetDraw();
}

// [SECTION] Camera easing

namespace {

// A divisor below 1 would carry the camera past its aim (0 divides by zero, and below 0.5 it
// swings ever wider), so 1, which jumps straight to the aim, is the least. -3717 and a value
// that is not a number give `unset`.
float Divisor(float value, float unset) {
  if (value == kReadOnly || std::isnan(value)) return unset;
  return std::max(value, 1.f);
}

}  // namespace

void kx_kova_SetScrollSpeed(float sx, float sy) {
  kx_kova_KOVA_ScrollSpeedX = Divisor(sx, kDefaultScrollDivisor);
  kx_kova_KOVA_ScrollSpeedY = Divisor(sy, kx_kova_KOVA_ScrollSpeedX);
}
