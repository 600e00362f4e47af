// One frame of play: the player's cannon on the rim of a planet fires shells that fly around
// it under gravity; creatures spawn on the far side and crawl toward the cannon; a shell
// landing near a creature destroys it for points, and a creature reaching the cannon ends the
// game. The frame also queues everything it shows. All state is in kx_kova_plr and the trail
// arrays (records.h); nothing is allocated.
#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "game/hint.h"
#include "game/records.h"
#include "kova/angles.h"
#include "kova/kova.h"

namespace {
// [SECTION] Constants of play
constexpr int kSprites = 1;      // image: cannon, shell, creatures, rim tiles
constexpr int kPlanet = 68;      // image: the planet's disc (frame 2)
constexpr int kFrameBase = 0;    // cannon base
constexpr int kFrameBarrel = 1;  // cannon barrel
constexpr int kFrameShell = 4;
constexpr int kFrameCreature = 7;  // 7..12 crawling, 14..19 excited
constexpr int kFrameExcited = 7;   // added to a creature's frame while excited
constexpr int kFrameRim = 42;      // 42..48
constexpr int kRimTileKinds = 7;
constexpr int kFrameDisc = 2;
constexpr int kEffectShot = 1, kEffectImpact = 2, kEffectKill = 3;

constexpr float kCreatureHeight = 64;  // creatures and the cannon stand this far above the rim
constexpr float kLaunchHeight = 48;    // shells start this far above the rim
constexpr float kShellScale = 1.5f;    // a shell's size, times the zoom
constexpr float kCrawl = 0.15f;        // degrees per frame per unit of speed
constexpr int kArrived = 2;            // a creature this near the cannon (degrees) has reached it
constexpr int kHitWindow = 7;          // a shell this near a creature (degrees) destroys it
constexpr float kPointsPerDegree = 10;
constexpr float kSpeedPerKill = 0.08f;
constexpr float kLimitPerKill = 3 * 0.0625f;  // times the game type
constexpr int kShellLifetime = 120;           // frames
constexpr float kPower = 50;
constexpr float kAimLimit = 90;
constexpr float kSpinUnits = 32;  // angular speed is kept in 1/32 degree per frame
constexpr int kDebris = 33;       // pieces an impact throws
constexpr int kDebrisParticle = 4, kSparkParticle = 1;
constexpr float kCameraEase = 12;  // the camera moves 1/12 of the way per render
constexpr float kZoomEase = 0.125f;
constexpr float kPlayZoom = 0.25f;  // the zoom of play after its first frame
constexpr float kPlanetImageRadius = 512;
constexpr int kTrailColours[kShells][3] = {{255, 100, 100}, {100, 255, 100}, {100, 180, 255}};

float& At(int index) { return kx_kova_plr[index]; }

// Sine and cosine of whole degrees 0..360, for the rim tiles.
struct DegreeTable {
  float sin[361], cos[361];
  DegreeTable() {
    for (int a = 0; a <= 360; ++a) {
      sin[a] = SinDeg(static_cast<float>(a));
      cos[a] = CosDeg(static_cast<float>(a));
    }
  }
};
const DegreeTable& Degrees() {
  static const DegreeTable table;
  return table;
}

// A point at `angle` degrees and `radius` zoomed world units from the planet's centre, on screen.
struct Point {
  float x, y;
};
Point OnScreen(float angle, float radius) {
  return {-SinDeg(angle) * radius - kx_kova_scrx, -CosDeg(angle) * radius - kx_kova_scry};
}

// One draw of the random generator, in [0, 1).
float Roll() { return kx_random_Next(); }

// Debris of an impact flying back from the shell's direction: speed, then the angle's jitter.
void ThrowDebris(float x, float y, int kind, int colour, float direction) {
  const float speed = Roll() + 0.5f;
  const float jitter = Roll() * 50 - 25;
  kx_kova_ThrowParticle(x, y, kind, colour, 180 - direction + jitter, speed);
}
}  // namespace

int c_MyGame::p_Game() {
  const int player = RimRecord(0);
  const float radius = At(kPlanetRadius);
  const int type = kx_kova_KOVA_GameType;

  // [SECTION] Camera, zoom and stars
  kx_kova_SetScrollSpeed(kCameraEase, kCameraEase);
  kx_kova_SetCLSCol(0, 0, 0, 1);
  float z = At(kZoom) - (At(kZoom) - At(kZoomTarget)) * kZoomEase;
  At(kZoom) = z;
  kx_kova_DoStars(-0.5f, 0, 1, 0.3f, 0.8f);
  kx_kova_aimx = 0;
  kx_kova_aimy = 0;

  // [SECTION] Trails: older points faint and large, the newest small and solid
  for (int s = 0; s < kShells; ++s) {
    const int base = s * kTrailPoints;
    float* xs = &m_trailX[base];
    float* ys = &m_trailY[base];
    kx_kova_SetCol(kTrailColours[s][0], kTrailColours[s][1], kTrailColours[s][2]);
    for (int i = 1; i < kTrailNewest; ++i) {
      kx_kova_Alpha(i / 100.0f);
      const float d = (100 - i) / 5.0f + 2;
      if (std::fabs(xs[i] - xs[0]) > 2 || std::fabs(ys[i] - ys[0]) > 2) {
        kx_kova_Rect(xs[i] - kx_kova_scrx - d / 2, ys[i] - kx_kova_scry - d / 2, d, d);
      }
      xs[i] = xs[i + 1];
      ys[i] = ys[i + 1];
    }
  }
  kx_kova_ResetDraw();

  // [SECTION] The rim: spawning, crawling, the cannon
  At(kCreaturesSeen) = At(kCreaturesNow);
  At(kCreaturesNow) = 0;
  const float playerAngle = At(player + kRimAngle);
  for (int k = 0; k < kRimRecords; ++k) {
    const int rec = RimRecord(k);
    const Point p = OnScreen(At(rec + kRimAngle), (kCreatureHeight + radius) * z);
    if (At(rec + kRimState) == kRimEmpty && At(kCreatureLimit) > At(kCreaturesSeen)) {
      At(kCreaturesSeen) += 1;
      At(rec + kRimState) = kRimCreature;
      At(rec + kRimAngle) = std::floor(Roll() * 100.99f + 130);  // the far side, 130..230
      At(rec + kRimSpeed) = (Roll() * 0.2f + 0.6f) * At(kSpeedFactor);
    }
    if (At(rec + kRimState) == kRimCreature) {
      const int d = kx_kova_WhichWayDoIGo(At(rec + kRimAngle), playerAngle, 0, 359);
      if (std::abs(d) < kArrived) {
        kx_kova_EndGame(kEndCaught);
        kx_kova_StopTune();
      }
      if (d < 0) At(rec + kRimAngle) -= At(rec + kRimSpeed) * kCrawl;
      if (d > 0) At(rec + kRimAngle) += At(rec + kRimSpeed) * kCrawl;
      At(rec + kRimPhase) = std::fmod(At(rec + kRimPhase) + Roll() * 0.1f + 0.05f, 6.0f);
      if (Roll() * 50 < 2) At(rec + kRimTimer) = Roll() * 8 + 8;
      At(kCreaturesNow) += 1;
      int frame = static_cast<int>(At(rec + kRimPhase)) + kFrameCreature;
      At(rec + kRimTimer) -= 1;
      if (At(rec + kRimTimer) > 0) frame += kFrameExcited;
      kx_kova_SetRot(At(rec + kRimAngle));
      kx_kova_SetSize(d > 0 ? -2 * z : 2 * z, 2 * z);  // mirrored when crawling anticlockwise
      kx_kova_DrawImg(kSprites, p.x, p.y, frame);
    } else if (At(rec + kRimState) == kRimPlayer) {
      if (k == 0) {
        At(kCameraTargetX) = 0;
        At(kCameraTargetY) = 0;
      }
      kx_kova_SetRot(At(rec + kRimAngle));
      kx_kova_SetSize(2 * z);
      kx_kova_DrawImg(kSprites, p.x, p.y, kFrameBase);
      kx_kova_SetRot(At(rec + kRimAngle) + At(rec + kRimAim));
      kx_kova_SetSize(3 * z, At(rec + kRimSpeed) * 0.06f * z);
      kx_kova_DrawImg(kSprites, p.x, p.y, kFrameBarrel);
      kx_kova_SetSize(z);
    }
  }

  // [SECTION] Shells
  bool shell_drawn = false;  // the rim is drawn thicker while a shell flies
  for (int s = 0; s < kShells; ++s) {
    const int shell = ShellRecord(s);
    if (!(At(shell + kShellLife) > 0)) continue;
    // In its last frame a shell still moves and is drawn but can no longer explode.
    At(shell + kShellLife) -= 1;
    if (At(shell + kShellLife) < 1) At(shell + kShellLife) = 0;
    const Point old = OnScreen(At(shell + kShellAngle), At(shell + kShellRadius) * z);
    At(shell + kShellAngle) += At(shell + kShellSpin) / kSpinUnits;
    At(shell + kShellRise) -= At(kGravity) / 1.5f;
    At(shell + kShellRadius) += At(shell + kShellRise);
    const float angle = At(shell + kShellAngle);
    const Point n = OnScreen(angle, At(shell + kShellRadius) * z);
    At(shell + kShellCameraX) = (n.x + kx_kova_scrx) / 4;
    At(shell + kShellCameraY) = (n.y + kx_kova_scry) / 4;
    const float direction = std::atan2(old.x - n.x, old.y - n.y) * 57.29578f;
    At(shell + kShellDirection) = direction;

    if (At(shell + kShellRadius) < radius && At(shell + kShellLife) > 0) {
      // Debris in the shell's own colours: red, green or blue.
      const float impactX = n.x + kx_kova_scrx, impactY = n.y + kx_kova_scry;
      for (int piece = 0; piece < kDebris; ++piece) {
        int colour = static_cast<int>(std::floor(Roll() * 1.99f + 1));
        if (s == 1) colour = kx_kova_Rand(3, 4);
        if (s == 2) colour = kx_kova_Rand(5, 6);
        ThrowDebris(impactX, impactY, kDebrisParticle, colour, direction);
        if (static_cast<int>(std::floor(Roll() * 20.99f)) == 0) {
          ThrowDebris(impactX, impactY, kSparkParticle, colour, direction);
        }
      }
      if (kx_kova_KOVA_EndofGame == 0)
        kx_kova_PlaySFX(kEffectImpact, Roll() * 0.8f + 0.6f, 0.5f, 0);
      for (int v = 0; v < kRimRecords; ++v) {
        const int rec = RimRecord(v);
        if (At(rec + kRimState) != kRimCreature) continue;
        const int d = kx_kova_WhichWayDoIGo(At(rec + kRimAngle), angle, 0, 359);
        if (std::abs(d) >= kHitWindow) continue;
        if (kx_kova_KOVA_EndofGame == 0) kx_kova_PlaySFX(kEffectKill, Roll() * 0.8f + 0.6f, 1, 0);
        // The points float up from where the creature stood.
        const float at = (kCreatureHeight + radius) * z;
        kx_kova_Gimme(static_cast<int>((kHitWindow - std::abs(d)) * kPointsPerDegree),
                      -SinDeg(At(rec + kRimAngle)) * at, -CosDeg(At(rec + kRimAngle)) * at, 1);
        At(rec + kRimState) = kRimEmpty;
        At(kSpeedFactor) += kSpeedPerKill;
        At(kCreatureLimit) += type * kLimitPerKill;
      }
      At(shell + kShellLife) = 0;
    }
    At(kCameraTargetX) = At(shell + kShellCameraX);
    At(kCameraTargetY) = At(shell + kShellCameraY);
    m_trailX[s * kTrailPoints + kTrailNewest] = n.x + kx_kova_scrx;
    m_trailY[s * kTrailPoints + kTrailNewest] = n.y + kx_kova_scry;
    kx_kova_SetRot(direction);
    kx_kova_SetSize(kShellScale * z);
    kx_kova_DrawImg(kSprites, n.x, n.y, kFrameShell);
    shell_drawn = true;
  }

  // [SECTION] Camera, aim and fire
  At(player + kRimSpeed) = kPower;
  kx_kova_aimx = At(kCameraTargetX) - kx_kova_jscrw / 2;
  kx_kova_aimy = At(kCameraTargetY) - kx_kova_jscrh / 2;

  // Full deflection turns the barrel one degree per frame; right turns it clockwise.
  const float steering =
      kx_kova_mdAll > 0
          ? kx_kova_mPadx
          : kx_kova_KOVA_Control[(kx_kova_KOVA_MixControls == 1 ? kControlsPerRow : 0) +
                                 kControlStickX];
  At(player + kRimAim) = std::clamp(At(player + kRimAim) - steering, -kAimLimit, kAimLimit);

  // One press fires one shell, into the lowest free slot.
  const float fire = kx_kova_PlayKey(kControlFire, kPlayerAny);
  if (fire == 0) kx_kova_kdis[kControlFire] = 0;
  for (int s = 0; s < kShells; ++s) {
    const int shell = ShellRecord(s);
    if (fire == 0 || kx_kova_kdis[kControlFire] != 0 || At(shell + kShellLife) != 0 ||
        kx_kova_KOVA_EndofGame != 0) {
      continue;
    }
    kx_kova_kdis[kControlFire] = 1;
    At(shell + kShellLife) = kShellLifetime;
    At(shell + kShellAngle) = playerAngle;
    At(shell + kShellRadius) = radius + kLaunchHeight;
    At(shell + kShellSpin) = At(player + kRimAim);
    At(shell + kShellRise) = At(player + kRimSpeed) / 1.5f;
    kx_kova_PlaySFX(kEffectShot, Roll() + 0.5f, 1, 0);
    const float launchX = -SinDeg(playerAngle) * At(shell + kShellRadius) * z;
    const float launchY = -CosDeg(playerAngle) * At(shell + kShellRadius) * z;
    for (int i = 0; i < kTrailPoints; ++i) {
      m_trailX[s * kTrailPoints + i] = launchX;
      m_trailY[s * kTrailPoints + i] = launchY;
    }
  }
  At(kZoomTarget) = std::clamp(At(kZoomTarget), 0.1f, 1.5f);

  // [SECTION] The planet: rim tiles, then the disc
  // The tiles are the zoom's size, or a shell's while one is in flight; never a creature's
  // (twice the size, and mirrored when it faces the other way).
  const DegreeTable& deg = Degrees();
  const float surface = radius * z;
  kx_kova_SetSize((shell_drawn ? kShellScale : 1) * z);
  for (int a = 0; a <= 360; ++a) {
    kx_kova_SetRot(static_cast<float>(a));
    kx_kova_DrawImg(kSprites, -deg.sin[a] * surface - kx_kova_scrx,
                    -deg.cos[a] * surface - kx_kova_scry, kFrameRim + a % kRimTileKinds);
  }
  kx_kova_ResetDraw();
  kx_kova_SetSize(radius / kPlanetImageRadius * z);
  kx_kova_DrawImg(kPlanet, -kx_kova_scrx, -kx_kova_scry, kFrameDisc);

  At(kZoom) = kPlayZoom;
  At(kZoomTarget) = kPlayZoom;
  kx_kova_ShowScores(1, 1, 0, 0, 0, 0);
  GameHintUpdate();
  return 0;
}
