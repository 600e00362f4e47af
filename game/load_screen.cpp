// The loading screen: one asset (or a few) per update while the framework's emblem falls into
// place tile by tile, then the loader steps aside for the game's screens. The files are
// decoded ahead on the host's worker thread, so no step waits long for its file.
#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "kova/kova.h"

namespace {

constexpr int kFontSlot = 99;
constexpr int kLogoTilesSlot = 95;  // the emblem cut into 32 x 32 tiles of 32 pixels
constexpr int kLogoSlot = 96;       // the emblem whole
constexpr int kJingle = 96;         // sounds
constexpr int kClick = 98;
constexpr int kChime = 99;
constexpr int kTileSteps = 3;   // tiles are drawn from this step on
constexpr int kLastStep = 60;   // the step after this one finishes loading
constexpr int kTuneStep = 50;   // the tune's file goes to the mixer, ready to stream
constexpr int kLogoTiles = 32;  // per row and per column

// An image loaded by one step.
struct SheetStep {
  int step, slot;
  const char* name;
  int frameWidth, frameHeight, frames;
};
constexpr SheetStep kSheets[] = {
    {2, kLogoTilesSlot, "KOVALogo", 32, 32, 1024},
    {30, kLogoSlot, "KOVALogo", 1024, 1024, 1},
    {31, 70, "part-shapefull", 32, 32, 16},
    {32, 71, "parts_shape", 32, 32, 16},
    {33, 72, "parts_smoke", 32, 32, 16},
    {34, 73, "parts_cluster", 32, 32, 16},
    {35, 74, "parts_stars", 32, 32, 16},
    {36, 80, "Buttons", 64, 64, 16},
    {37, 90, "icons", 128, 128, 16},
    {38, 91, "circle", 256, 256, 4},
    {39, 69, "logo", 1024, 512, 1},
    {40, 68, "menu", 1024, 1024, 4},
    {41, 81, "options", 68, 68, 49},
    {42, 82, "scoreboard", 256, 256, 1},
    {43, 1, "gfx", 36, 36, 49},
};
// A sound loaded by one step (the slot is also the sound's number).
struct SoundStep {
  int step, slot;
};
constexpr SoundStep kSounds[] = {
    {1, kJingle}, {2, kJingle}, {30, kClick}, {31, kChime}, {32, kChime},
    {33, kChime}, {34, kChime}, {44, 1},      {45, 2},      {46, 3},
};

// Queues what the steps after `step` load for decoding ahead. It runs after each step that
// loaded something: the host skips files it has queued already, and a file loaded twice (the
// emblem) is queued again once its first load has taken it. The tune is not decoded ahead: it
// streams as it plays.
void PreloadLater(int step) {
  // In the order the steps load them, as the worker decodes them in the order queued.
  for (int later = step + 1; later <= kLastStep; ++later) {
    for (const SheetStep& s : kSheets) {
      if (s.step == later) kx_kova_PreloadImg(s.slot, String(s.name));
    }
    for (const SoundStep& s : kSounds) {
      if (s.step == later) kx_kova_PreloadSFX(s.slot);
    }
  }
}

void LoadStep(int step) {
  bool loaded = false;
  if (step == 1) {
    kx_kova_KOVA_Set[kSetLoaded] = 1;
    kx_kova_LoadFont(kFontSlot, String("bandwidth"));
  }
  for (const SheetStep& s : kSheets) {
    if (s.step == step) {
      kx_kova_LoadImg(s.slot, String(s.name), s.frameWidth, s.frameHeight, s.frames);
      loaded = true;
    }
  }
  for (const SoundStep& s : kSounds) {
    if (s.step == step) {
      kx_kova_LoadSFX(s.slot, -1);
      loaded = true;
    }
  }
  if (step == 5) kx_kova_PlaySFX(kJingle);
  if (step == kTuneStep) kx_kova_PrepareTune(String(kGameTune));
  if (loaded) PreloadLater(step);
}

// The emblem's tiles, each falling from above until its own step, lower rows and left columns
// first. The emblem's disc is as high as a 16:9 screen; on a screen whose short side is shorter
// still (a window wider than that, or one higher than wide), it is drawn smaller, by as much.
void DrawFallingTiles() {
  constexpr float kDiscSide = 450;  // units: the short side the emblem is drawn whole on
  const float f = std::min(1.0f, float(std::min(kx_kova_jscrw, kx_kova_jscrh)) / kDiscSide);
  const float pitch = 15.99f * f;
  kx_kova_SetSize(0.5f * f, 0.5f * f);
  const float left = float(kx_kova_jscrw / 2) - 239.85f * f;
  const float top = float(kx_kova_jscrh / 2) - 239.85f * f;
  for (int a = 0; a < kLogoTiles; ++a) {
    for (int r = 0; r < kLogoTiles; ++r) {
      const float o = 30 - (float(r) - 0.3f * float(a)) * 0.25f - float(kx_kova_KOVA_Loader);
      const float drop = o > 0 ? 5 * o * o * f : 0;
      kx_kova_DrawImg(kLogoTilesSlot, left + pitch * float(a), top + pitch * float(r) - drop,
                      a + kLogoTiles * r);
    }
  }
}

}  // namespace

int c_MyGame::p_LoadScreen() {
  const int step = kx_kova_KOVA_Loader;
  if (step > kLastStep) {
    kx_kova_KOVA_Loader = 0;
  } else {
    LoadStep(step);
  }
  if (kx_kova_KOVA_Loader > 0) {
    ++kx_kova_KOVA_Loader;
    kx_kova_KOVA_MenuPos[kMenuSlide] = -64;
  }

  kx_kova_ResetDraw();
  kx_kova_SetCol(180, 160, 120);
  kx_kova_Rect(-128, -128, float(kx_kova_jscrw + 256), float(kx_kova_jscrh + 256), 0, 0);
  kx_kova_ResetDraw();
  if (kx_kova_KOVA_Loader >= kTileSteps) DrawFallingTiles();
  kx_kova_ResetDraw();
  if (kx_kova_KOVA_Font != 0) {
    // One to four dots on each side, by the step.
    static const String kCaptions[4] = {String(".Loading."), String("..Loading.."),
                                        String("...Loading..."), String("....Loading....")};
    kx_kova_Text(float(kx_kova_jscrw / 2), float(kx_kova_jscrh - 64),
                 kCaptions[kx_kova_KOVA_Loader % 4], 1, 1, 0, 0);
  }
  return 0;
}
