// The pause screen: three icons (quit, resume, options) in a column that slides in at the
// left, and beside them a small toy: a paddle steered round a ring keeps a ball bouncing, and
// every hit of the rally is strung across the ring in colour.
//
// [SECTION] Layout and the toy's table
// [SECTION] The toy
// [SECTION] The icon column
// [SECTION] The screen
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "kova/angles.h"
#include "kova/draw.h"
#include "kova/flow.h"
#include "kova/menu.h"
#include "kova/random.h"
#include "kova/screen_parts.h"
#include "kova/screens.h"
#include "kova/sfx.h"
#include "kova/text.h"
#include "runtime/kxmath.h"

namespace {

// [SECTION] Layout and the toy's table

// Hit k's three entries of kx_kova_paused are at kToyHits + 5k.
constexpr int kHitStride = 5;
constexpr int kHitAngle = 0, kHitDrift = 1, kHitPhase = 2;
constexpr int kMaxHits = 899;

constexpr float kRingRadius = 196;  // at most; less where the screen is too small for it
constexpr float kRingMargin = 16;   // the ring keeps this far inside the screen's edges
constexpr int kRingHalf = 16;       // segments -16..16 degrees either side of the paddle
constexpr float kSegment = 9, kBall = 13;
constexpr float kReach = 10;  // a segment this near the ball on both axes hits it
constexpr int kCooldownUpdates = 20;
constexpr float kMaxSpin = 4, kSpinDecay = 0.02f;
constexpr float kStartSpeed = 3;
constexpr int kOffScreen = 32;       // the ball is lost this far outside the screen
constexpr int kToyFromRight = 256;   // the toy's centre is this far left of the screen's right edge
constexpr float kColumnReach = 112;  // the icon column's right edge at its furthest in

// The icon column: kMenuPauseCursor 0 quit, 1 resume, 2 options.
constexpr int kCursorQuit = 0, kCursorResume = 1, kCursorOptions = 2;
constexpr int kIconPitch = 128;
constexpr float kIconScale = 0.75f;
constexpr int kIconQuit = 1, kIconResume = 3, kIconHighlight = 6;
constexpr int kGearBack = 12, kGearMiddle = 13, kGearFront = 14;  // the options icon's layers
constexpr int kColumnIn = 64, kColumnOut = -64;
constexpr int kSlideIn = 8, kSlideOut = 4;
constexpr int kIdleShown = 30;   // the column keeps sliding in for this many idle updates
constexpr int kIdleHides = 581;  // and starts sliding away after this many
constexpr int kIdleMax = 600;
constexpr int kPauseLatch = 1;  // the screen's entry of kx_kova_kdis

float& Hit(int k, int field) { return kx_kova_paused[kHitStride * k + kToyHits + field]; }

// Where the toy and the icon column stand. Where the screen is wide enough, the toy is beside
// the column, 256 units left of the right edge at the middle of the height, its ring no larger
// than the height allows. On a screen too narrow for both side by side (under about 3:4), the
// ring fills the width at the foot of the screen and the column stands in the middle of the
// room above it.
struct Layout {
  float cx, cy;   // the toy's centre
  float radius;   // its ring's
  float columnY;  // the icon column's middle icon
};
Layout PauseLayout() {
  const float w = static_cast<float>(kx_kova_jscrw), h = static_cast<float>(kx_kova_jscrh);
  const float half = static_cast<float>(kx_kova_jscrh / 2);
  Layout beside{w - kToyFromRight, half, std::min(kRingRadius, half - kRingMargin), half};
  if (beside.cx - beside.radius >= kColumnReach + kRingMargin) return beside;
  const float radius = std::min(kRingRadius, std::floor(w / 2) - kRingMargin);
  const float cy = h - radius - kRingMargin;
  return {std::floor(w / 2), cy, radius, std::floor((cy - radius) / 2)};
}

// [SECTION] The toy

// The ring point at `degrees`, clockwise from the top.
void RingPoint(const Layout& toy, float degrees, float& x, float& y) {
  x = toy.cx + toy.radius * SinDeg(degrees);
  y = toy.cy - toy.radius * CosDeg(degrees);
}

void Steer() {
  float* toy = kx_kova_paused.begin();
  const float steer =
      kx_kova_mdAll > 0 ? kx_kova_mPadx : kx_kova_PlayKey(kControlStickX, kPlayerFirst);
  float spin = toy[kToySpin] + steer * 0.25f;
  spin = spin > 0 ? std::max(spin - kSpinDecay, 0.0f) : std::min(spin + kSpinDecay, 0.0f);
  toy[kToySpin] = std::clamp(spin, -kMaxSpin, kMaxSpin);
  toy[kToyPaddle] = std::fmod(toy[kToyPaddle] + 4 * steer, 360.0f);
}

// A lost ball (or none yet) is served again from the centre in a random direction; the rally
// it ends may be the best.
void ServeIfLost(const Layout& at) {
  float* toy = kx_kova_paused.begin();
  const float x = toy[kToyBallX], y = toy[kToyBallY];
  const bool lost = x < -kOffScreen || x > kx_kova_jscrw + kOffScreen || y < -kOffScreen ||
                    y > kx_kova_jscrh + kOffScreen || std::isnan(x) || std::isnan(y);
  if (!lost && !(x == 0 && y == 0)) return;
  toy[kToySpeed] = kStartSpeed;
  toy[kToyBallX] = at.cx;
  toy[kToyBallY] = at.cy;
  const float r1 = kx_random_Next(), r2 = kx_random_Next();
  const float pace = 1.5f * r2 + 1;
  toy[kToyVelX] = SinDeg(360 * r1) * pace;
  toy[kToyVelY] = -CosDeg(360 * r1) * pace;
  if (toy[kToyRally] > toy[kToyBest]) toy[kToyBest] = toy[kToyRally];
  toy[kToyRally] = 0;
}

// The ring of segments around the paddle, and the bounce off them. The cooldown set by the
// first segment the ball touches keeps the others from bouncing it again.
void Ring(const Layout& at) {
  float* toy = kx_kova_paused.begin();
  kx_kova_SetCol(100, 255, 100, 1);
  for (int i = -kRingHalf; i <= kRingHalf; ++i) {
    float qx, qy;
    RingPoint(at, static_cast<float>(i) + toy[kToyPaddle], qx, qy);
    kx_kova_Rect(qx - 4, qy - 4, kSegment, kSegment);
    if (std::fabs(toy[kToyBallX] - qx) > kReach || std::fabs(toy[kToyBallY] - qy) > kReach)
      continue;
    const float r = kx_random_Next();
    if (toy[kToyCooldown] < 1) {
      const float pace = (toy[kToySpeed] - 1.5f) + 1.5f * r;
      kx_kova_PlaySFX(kSoundMove);
      const float back = toy[kToyPaddle] + 180;  // straight back across the ring
      toy[kToyVelX] = SinDeg(back) * pace;
      toy[kToyVelY] = -CosDeg(back) * pace;
      toy[kToySpeed] += 0.1f;
      toy[kToyRally] += 1;
      if (toy[kToyRally] < kMaxHits + 1) {
        const int k = static_cast<int>(toy[kToyRally]);
        Hit(k, kHitAngle) = std::atan2(toy[kToyBallX] - at.cx, at.cy - toy[kToyBallY]) * R2D;
        Hit(k, kHitDrift) = 0.5f + kx_random_Next();
        Hit(k, kHitPhase) = static_cast<float>(20 * k);
      }
    }
    toy[kToyCooldown] = kCooldownUpdates;
  }
}

void MoveBall() {
  float* toy = kx_kova_paused.begin();
  toy[kToyBallX] += toy[kToyVelX];
  toy[kToyBallY] += toy[kToyVelY];
  const float c = toy[kToyCooldown];
  toy[kToyCooldown] = c < 1 || c > kCooldownUpdates ? -1 : c - 1;
  kx_kova_SetCol(255, 255, 255, 1);
  kx_kova_Rect(toy[kToyBallX] - 6, toy[kToyBallY] - 6, kBall, kBall);
}

// Lines from the centre through every hit of the rally, in turn, each in its own hue; the
// hits drift round the ring with the paddle's spin.
void StringArt(const Layout& at, int clock) {
  float* toy = kx_kova_paused.begin();
  const int hits = std::min(kx_math_TruncToInt(toy[kToyRally]), kMaxHits);
  float px = at.cx, py = at.cy;
  for (int k = 1; k <= hits; ++k) {
    kx_kova_InkRot(static_cast<float>(clock / 24 + 20 * k), 1, 1);
    float x, y;
    RingPoint(at, Hit(k, kHitAngle), x, y);
    kx_kova_Line(px, py, x, y);
    px = x;
    py = y;
    Hit(k, kHitAngle) += Hit(k, kHitDrift) * toy[kToySpin] * 0.05f;
  }
}

// [SECTION] The icon column

void Activate(int icon) {
  kx_kova_LockKeys();
  kx_kova_PlaySFX(kSoundConfirm);
  switch (icon) {
    case kCursorQuit:
      kx_kova_KOVA_Paused = 0;
      kx_kova_EndGame(kEndQuit);  // play runs on behind the banner
      break;
    case kCursorResume:
      kx_kova_KOVA_Paused = 0;
      if (kx_kova_KOVA_MusicPlaying == kMusicPaused) kx_kova_ResumeTune();
      break;
    default:
      KovaOpenOptions();  // the game stays paused behind it, and this screen returns
      break;
  }
}

// Draws the column at x and returns the icon a new touch is on, or -1.
int IconColumn(float x, float cy) {
  Array<int>& menu = kx_kova_KOVA_MenuPos;
  const int cursor = menu[kMenuPauseCursor];
  int& spin = menu[kMenuPauseSpin];
  if (cursor == kCursorOptions) spin = (spin + 1) % 360;
  const float angle = static_cast<float>(spin);

  kx_kova_ResetDraw();
  kx_kova_SetSize(kIconScale);
  int touched = -1;
  if (kx_kova_Button(kIconSheet, x, cy - kIconPitch, kIconQuit)) touched = kCursorQuit;
  if (kx_kova_Button(kIconSheet, x, cy, kIconResume)) touched = kCursorResume;
  const float oy = cy + kIconPitch;
  kx_kova_SetRot(angle);
  kx_kova_DrawImg(kIconSheet, x, oy, kGearMiddle);
  kx_kova_SetRot(-2 * angle);
  if (kx_kova_Button(kIconSheet, x, oy, kGearBack)) touched = kCursorOptions;
  kx_kova_SetRot(4 * angle);
  kx_kova_DrawImg(kIconSheet, x, oy, kGearFront);

  kx_kova_ResetDraw();
  kx_kova_SetSize(1.025f);
  kx_kova_Alpha(0.5f);
  kx_kova_DrawImg(kIconSheet, x, cy + kIconPitch * static_cast<float>(cursor - 1), kIconHighlight);
  kx_kova_ResetDraw();
  return touched;
}

void SlideColumn() {
  Array<int>& menu = kx_kova_KOVA_MenuPos;
  int& x = menu[kMenuPauseIcons];
  int& idle = menu[kMenuPauseIdle];
  if (kx_kova_mdAll > 0) {
    idle = 0;
    x += kSlideIn;
  } else if (idle < kIdleShown) {
    x += kSlideIn;
  } else if (idle >= kIdleHides) {
    x -= kSlideOut;
  }
  x = std::clamp(x, kColumnOut, kColumnIn);
  if (idle < kIdleMax) ++idle;
}

}  // namespace

// [SECTION] The screen

int kx_kova_Pause_Menu() {
  const int w = kx_kova_jscrw, h = kx_kova_jscrh;
  const Layout at = PauseLayout();
  const float cx = at.cx, cy = at.cy;
  const int clock = kx_app_Millisecs();

  // Slowly turning rings behind the toy.
  kx_kova_ResetDraw();
  kx_kova_Alpha(0.2f);
  kx_kova_SetRot(clock / 48.0f);
  kx_kova_DrawImg(kRingSheet, cx, cy, 1);
  kx_kova_SetSize(1.5f);
  kx_kova_SetRot(-clock / 51.0f);
  kx_kova_DrawImg(kRingSheet, cx, cy, 2);
  kx_kova_SetSize(2);
  kx_kova_SetRot(clock / 62.0f);
  kx_kova_DrawImg(kRingSheet, cx, cy, 1);

  // The title, waving as it drifts.
  kx_kova_ResetDraw();
  static const String kTitle("Paused");
  kx_kova_Text(cx + 64 * SinDeg(static_cast<float>(clock / 40)),
               cy - 32 * CosDeg(static_cast<float>(clock / 30)), kTitle, 1, 1, clock * 0.25f, 16);

  // The toy.
  Steer();
  ServeIfLost(at);
  Ring(at);
  MoveBall();
  StringArt(at, clock);
  kx_kova_ResetDraw();
  kx_kova_SetSize(0.5f);
  static KovaNumbersText score;
  kx_kova_Text(static_cast<float>(w - 8), static_cast<float>(h - 8),
               score.For(kx_math_TruncToInt(kx_kova_paused[kToyRally]),
                         kx_math_TruncToInt(kx_kova_paused[kToyBest]), KovaPairText),
               2, 2);

  // The icons, by touch or by the cursor.
  Array<int>& menu = kx_kova_KOVA_MenuPos;
  Array<int>& kdis = kx_kova_kdis;
  const int touched = IconColumn(static_cast<float>(menu[kMenuPauseIcons]), at.columnY);
  int& cursor = menu[kMenuPauseCursor];
  if (!KovaAnyHeld({kControlUp, kControlDown, kControlFire, kControlBack})) {
    kdis[kPauseLatch] = 0;
  }
  int step = 0;
  if (kdis[kPauseLatch] == 0) {
    if (KovaHeld(kControlUp) && cursor > kCursorQuit)
      step = -1;
    else if (KovaHeld(kControlDown) && cursor < kCursorOptions)
      step = 1;
  }
  if (step != 0) {
    cursor += step;
    kdis[kPauseLatch] = 1;
    menu[kMenuPauseIdle] = 0;
    kx_kova_PlaySFX(kSoundMove);
  }
  // A new touch acts at once; a press that began elsewhere (the pause corner) does not.
  if (touched >= 0 && kx_kova_mdis[0] == 0) {
    Activate(touched);
  } else if (kdis[kPauseLatch] == 0 && KovaAnyHeld({kControlFire, kControlBack})) {
    Activate(std::clamp(cursor, kCursorQuit, kCursorOptions));
  }
  SlideColumn();
  return 0;
}
