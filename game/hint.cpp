// The first game's hint of the controls: two lines in a band at the bottom of the screen, the
// controls on the left of the middle (in the readout's orange, with the font's button icons
// for a joypad) and what they do on the right (in white), over the end banner's brown.
#include "game/hint.h"

#include <algorithm>

#include "game/records.h"
#include "kova/kova.h"

namespace {

// [SECTION] Timing, in updates (60 a second)
constexpr int kShownFor = 240;  // the whole hint: fully there for 3 s, then fading for 1 s
constexpr int kFadeIn = 10;
constexpr int kFadeOut = 60;
constexpr int kQuickFade = 20;  // what is left of it once the first shell is in the air

// [SECTION] Layout, in virtual units from the bottom of the screen and its middle
constexpr float kTextScale = 0.6f;
constexpr float kRowY[2] = {76, 40};  // the rows' middles, above the bottom
constexpr float kBandTop = 100, kBandBottom = 16;
constexpr float kGap = 16;        // between the middle and each column
constexpr float kGlyphHalf = 12;  // about half a glyph at this scale
constexpr float kBandAlpha = 0.6f;
constexpr float kFontCell = 64;  // the font's frames (and so its icons) are 64 units square

// Colours: the end banner's brown, the score readout's orange for the controls, white.
constexpr float kBand[3] = {50, 25, 0};
constexpr float kControlColour[3] = {255, 180, 100};

// Frames of the font's icons: the joypad's cross pressed left and right, its first button.
constexpr int kIconPadLeft = 107, kIconPadRight = 108, kIconButton1 = 96;

// One row: the control (text, then up to two icons nearest the middle) and what it does.
constexpr int kRowIcons = 2;
struct Row {
  const char* control;
  int icons[kRowIcons];  // in reading order; 0: none
  const char* action;
};
constexpr Row kRows[3][2] = {
    // kDeviceKeyboard
    {{"Left / Right", {0, 0}, "turn the barrel"}, {"Space", {0, 0}, "fire"}},
    // kDeviceJoypad
    {{"Left stick or", {kIconPadLeft, kIconPadRight}, "turn the barrel"},
     {"", {kIconButton1, 0}, "fire"}},
    // kDevicePointer: the pointer turns the barrel like a stick, but does not fire
    {{"Hold and drag", {0, 0}, "turn the barrel"}, {"Space", {0, 0}, "fire"}},
};

// The rows' texts as strings, made once.
struct RowTexts {
  String control[3][2], action[3][2];
  RowTexts() {
    for (int d = 0; d < 3; ++d) {
      for (int r = 0; r < 2; ++r) {
        control[d][r] = String(kRows[d][r].control);
        action[d][r] = String(kRows[d][r].action);
      }
    }
  }
};
const RowTexts& Texts() {
  static const RowTexts texts;
  return texts;
}

int left = 0;         // updates the hint has left; 0: not shown
int shown = 0;        // updates it has been shown for
bool quick = false;   // fading out early, from `quickFrom` to nothing in kQuickFade
float quickFrom = 0;  // its alpha when the early fade began

// Its alpha in the usual course: in over kFadeIn updates, out over the last kFadeOut.
float Alpha() {
  if (quick) return quickFrom * static_cast<float>(left) / kQuickFade;
  return std::min(1.f, static_cast<float>(shown) / kFadeIn) *
         std::min(1.f, static_cast<float>(left) / kFadeOut);
}

bool AShellIsInTheAir() {
  for (int s = 0; s < kShells; ++s) {
    if (kx_kova_plr[ShellRecord(s) + kShellLife] > 0) return true;
  }
  return false;
}

void Draw(float alpha) {
  const int font = kx_kova_KOVA_Font;
  if (font < 1 || font > kLastDrawableSlot) return;
  const float w = static_cast<float>(kx_kova_jscrw), h = static_cast<float>(kx_kova_jscrh);
  const float middle = static_cast<float>(kx_kova_jscrw / 2);
  kx_kova_ResetDraw();
  kx_kova_SetCol(kBand[0], kBand[1], kBand[2], kBandAlpha * alpha);
  kx_kova_Rect(0, h - kBandTop, w, kBandTop - kBandBottom);

  const int device = std::clamp(static_cast<int>(KovaLastDevice()), 0, 2);
  const float icon = kFontCell * kTextScale;
  kx_kova_SetSize(kTextScale);
  for (int r = 0; r < 2; ++r) {
    const Row& row = kRows[device][r];
    const float y = h - kRowY[r];
    float end = middle - kGap;  // the controls end here, right-aligned
    kx_kova_SetCol(255, 255, 255, alpha);
    bool icons = false;
    for (int i = kRowIcons - 1; i >= 0; --i) {  // laid from the middle outwards
      if (row.icons[i] == 0) continue;
      kx_kova_DrawImg(font, end - icon / 2, y, row.icons[i]);
      end -= icon;
      icons = true;
    }
    // Right-aligned text ends with its last glyph's middle at the point given.
    if (icons) end -= kGlyphHalf;
    kx_kova_SetCol(kControlColour[0], kControlColour[1], kControlColour[2], alpha);
    kx_kova_Text(end, y, Texts().control[device][r], 2, 1);
    kx_kova_SetCol(255, 255, 255, alpha);
    kx_kova_Text(middle + kGap, y, Texts().action[device][r], 0, 1);
  }
  kx_kova_ResetDraw();
}

}  // namespace

void GameHintStart() {
  Texts();  // made here, not in the first update of play
  left = kx_kova_KOVA_Set[kSetGamesPlayed] == 0 ? kShownFor : 0;
  shown = 0;
  quick = false;
}

void GameHintUpdate() {
  if (left <= 0) return;
  if (!quick && left > kQuickFade && (AShellIsInTheAir() || kx_kova_KOVA_EndofGame > 0)) {
    quickFrom = Alpha();
    quick = true;
    left = kQuickFade;
  }
  --left;
  ++shown;
  if (left > 0 && kx_kova_KOVA_ScreenshotMode == 0) Draw(Alpha());
}

int GameHintLeft() { return left; }
