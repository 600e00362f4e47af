// Game-state helpers: the end countdown and banner, pausing, the table resets, options and
// switches, and the helpers of play.
#include "kova/flow.h"

#include <algorithm>
#include <cmath>

#include "kova/controls.h"
#include "kova/draw.h"
#include "kova/effects.h"
#include "kova/globals.h"
#include "kova/screens.h"
#include "kova/sfx.h"
#include "kova/text.h"

namespace {
constexpr int kGridCleared = 5000000;  // grid elements a reset clears (of 5.5 million)
constexpr int kObjCleared = 5100;      // obj elements a reset clears (of 10240)
constexpr int kSettable = 250;         // options 0..249 can be set by SetSet

// The banner's two lines by end reason; any other reason shows the first.
constexpr const char* kBanner[][2] = {
    {"Game", "Over"},       {"Level", "Complete"}, {"Quit", "Game"},
    {"You Got", "Cuddled"}, {"Out Of", "Time"},    {"!Well", "Done!"},
};
constexpr int kBanners = sizeof(kBanner) / sizeof(kBanner[0]);

// The pause button in the top left corner, and how near a touch must come to its corner.
constexpr int kButtonsImage = 90;
constexpr float kPauseButtonAt = 24;
constexpr float kPauseTouchReach = 48;
// Entries of the pause screen's table that play restarts every frame it is not paused.
constexpr int kPauseToyRestarted[] = {kToyPaddle, kToyBallX, kToyBallY, kToyRally, kToyBest};

constexpr int kScoreColour = 3;  // yellow

void Fill(Array<float>& table, int count) {
  for (int i = 0; i < count && i < table.Length(); ++i) table[i] = 0;
}

void PauseMusicIfPlaying() {
  if (kx_kova_KOVA_MusicPlaying == kMusicPlaying) kx_kova_PauseTune();
}
}  // namespace

// [SECTION] Ending and pausing

int kx_kova_EndGame(int reason) {
  if (kx_kova_KOVA_EndofGame != 0) return 0;
  kx_kova_KOVA_EndofGame = 1;
  kx_kova_KOVA_EndReason = reason;
  return 0;
}

int kx_kova_GameOver() {
  const int before = kx_kova_KOVA_EndofGame;
  const int now = ++kx_kova_KOVA_EndofGame;
  // g rises with the countdown until the hand-over and falls back after it, so the banner
  // slides in over the first 41 updates and out over the last 41.
  const int g = now <= kEndHandOver ? before : kEndGone - now;
  int h = static_cast<int>(-(40.0f - g) * 32.0f);
  int a = 0;
  if (h <= 0) {
    a = std::min(0, static_cast<int>(2.0f * h + 320.0f));
  } else {
    h = 0;
  }
  const int w = kx_kova_jscrw, ht = kx_kova_jscrh;
  const float fa = static_cast<float>(a);
  // The banner's words lie at 45 degrees; the triangles themselves take no rotation.
  kx_kova_SetRot(45);
  kx_kova_SetCol(50, 50, 0, 0.75f);
  kx_kova_Triangle(fa - 124, -128, fa + w + 132, ht + 128, fa - 124, ht + 128);
  kx_kova_SetCol(50, 25, 0, 0.75f);
  kx_kova_Triangle(-128 - fa, -128, w + 132 - fa, -128, w + 132 - fa, ht + 128);
  if (kx_kova_KOVA_Font > 0) {
    kx_kova_SetCol(255, 255, 255, 1);
    kx_kova_SetSize(2);
    const int reason = kx_kova_KOVA_EndReason;
    const auto& lines = kBanner[reason >= 0 && reason < kBanners ? reason : kEndCaught];
    kx_kova_Text(w * 0.35f, static_cast<float>(ht / 2 - h - 36), String(lines[0]), 1, 1);
    kx_kova_Text(w * 0.65f, static_cast<float>(ht / 2 + h + 36), String(lines[1]), 1, 1);
  }
  kx_kova_ResetDraw();
  if (now == kEndMusicStops) {
    kx_kova_StopTune();
  } else if (now == kEndSound) {
    kx_kova_PlaySFX(96, 1, 1, 0);
  } else if (now == kEndHandOver) {
    kx_kova_KOVA_GameMode = kModeLeaving;
  } else if (now > kEndGone) {
    kx_kova_KOVA_EndofGame = 0;
    kx_kova_KOVA_EndReason = 0;
  }
  return 0;
}

int kx_kova_InGame() {
  const float pause = kx_kova_PlayKey(kControlPause, kPlayerAny);
  if (pause == 0) kx_kova_kdis[kControlPause] = 0;
  if (pause != 0 && kx_kova_kdis[kControlPause] == 0) {
    kx_kova_kdis[kControlPause] = 1;
    kx_kova_KOVA_Paused = kx_kova_KOVA_Paused == 0 ? 1 : 0;
    if (kx_kova_KOVA_Paused == 1) {
      PauseMusicIfPlaying();
    } else if (kx_kova_KOVA_MusicPlaying == kMusicPaused) {
      kx_kova_ResumeTune();
    }
    kx_kova_LockKeys();
  }
  if (kx_kova_KOVA_EndofGame > 0) {
    kx_kova_KOVA_Paused = 0;
  } else if (kx_kova_KOVA_Paused == 1) {
    kx_kova_Pause_Menu();
    if (kx_kova_KOVA_Paused != 0) return 0;
  }
  kx_kova_KOVA_MenuPos[kMenuPauseIcons] = -64;
  kx_kova_KOVA_MenuPos[kMenuPauseIdle] = 0;
  for (int slot : kPauseToyRestarted) kx_kova_paused[slot] = 0;

  kx_kova_ResetDraw();
  kx_kova_SetSize(0.4f);
  // Faint unless the player has been using the pointer.
  kx_kova_Alpha(kx_kova_KeyPadMouse <= 1 ? 0.1f : 0.5f);
  if (kx_kova_KOVA_ScreenshotMode == 0) {
    kx_kova_DrawImg(kButtonsImage, kPauseButtonAt, kPauseButtonAt, 0);
  }

  bool touched = false;
  for (int t = 0; t < kTouchSlots; ++t) {
    const int at = t * kTouchStride;
    if (kx_kova_KOVA_Touch[at] != 0 &&
        kx_kova_Dist(kx_kova_KOVA_Touch[at + 1], kx_kova_KOVA_Touch[at + 2], 0, 0) <=
            kPauseTouchReach) {
      touched = true;
    }
  }
  if (touched && kx_kova_mdis[0] == 0) {
    kx_kova_KOVA_Paused = 1;
    kx_kova_LockKeys();
    PauseMusicIfPlaying();
  }
  return 0;
}

// [SECTION] Tables and modes

int kx_kova_FlushGame(int grid, int plrs, int objs) {
  if (grid == 1) kx_kova_ResetGrid();
  if (plrs == 1) kx_kova_ResetPlrs();
  if (objs == 1) kx_kova_ResetObjs();
  kx_kova_ResetParticles();
  kx_kova_ResetStars();
  kx_kova_KOVA_EndofGame = 0;
  kx_kova_KOVA_EndReason = 0;
  return 0;
}

int kx_kova_ResetGrid() {
  // This game never writes the grid, so at every game start it is zero already: cleared by
  // its pages, it is never touched and stays out of memory.
  ArrayClear(kx_kova_grid, kGridCleared);
  return 0;
}

int kx_kova_ResetPlrs() {
  Fill(kx_kova_plr, kx_kova_plr.Length());
  return 0;
}

int kx_kova_ResetObjs() {
  Fill(kx_kova_obj, kObjCleared);
  return 0;
}

int kx_kova_Goto(int mode, int type) {
  kx_kova_KOVA_GameMode = mode;
  if (type >= 0) kx_kova_KOVA_GameType = type;
  return 0;
}

// [SECTION] Options and switches

int kx_kova_SetDefaults() {
  kx_kova_KOVA_Set[kSetMusicVolume] = 7;
  kx_kova_KOVA_Set[kSetEffectsVolume] = 7;
  kx_kova_KOVA_Set[kSetInvertLeftY] = 1;
  kx_kova_KOVA_Set[kSetInvertRightY] = kx_kova_isOuya == 1 ? 0 : 1;
  kx_kova_KOVA_Set[kSetOverscan] = kx_kova_isOuya == 1 ? 5 : 0;
  kx_kova_KOVA_Set[kSetFrameRate] = 0;
  return 0;
}

int kx_kova_SetSet(int index, int value) {
  if (index < 0 || index >= kSettable) return 0;
  if (value == kReadOnly) return kx_kova_KOVA_Set[index];
  kx_kova_KOVA_Set[index] = value;
  return value;
}

int kx_kova_AllowName(int allow) {
  kx_kova_KOVA_AllowName = allow;
  return 0;
}

int kx_kova_ShowQuitButton(int show) {
  kx_kova_HasQuit = show;
  return 0;
}

int kx_kova_SetOUYA(int ouya) {
  kx_kova_isOuya = ouya;
  if (ouya == 1) {
    kx_kova_HasQuit = 1;
    kx_kova_KOVA_AllowMouseControl = 0;
  }
  return 0;
}

int kx_kova_AllowMouseAnalogue(int allow) {
  kx_kova_KOVA_AllowMouseControl = allow;
  return 0;
}

int kx_kova_MixControls(int mix) {
  kx_kova_KOVA_MixControls = mix;
  return 0;
}

// [SECTION] Helpers of play

int kx_kova_WhichWayDoIGo(float from, float to, int lo, int hi) {
  const float n = static_cast<float>(hi) - static_cast<float>(lo) + 1;
  if (!(n > 0) || !std::isfinite(from) || !std::isfinite(to)) return 0;
  auto wrap = [n](float v) {
    v = std::fmod(v, n);
    return v < 0 ? v + n : v;
  };
  float d = wrap(wrap(to) - wrap(from)) + lo;
  const int half = (hi - lo) / 2;
  if (d > lo + half) d -= static_cast<float>(hi - lo);
  return static_cast<int>(d);
}

int kx_kova_Gimme(int points, float x, float y, int player) {
  if (x != kReadOnly) {
    kx_kova_ThrowParticle(x, y, kParticleScore, kScoreColour, 0, 0);
    kx_kova_part[kx_kova_KOVA_Partto * kParticleFloats + kParticleNumber] =
        static_cast<float>(points);
  }
  if (player >= 1 && player <= kScoringPlayers) {
    const int block = kScoringStride * (player - 1) + kScoringBlock;
    kx_kova_plr[block + kScoringScore] += static_cast<float>(points);
    kx_kova_plr[block + kScoringKills] += 1;
  }
  return 0;
}
