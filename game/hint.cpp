// The first game's hint of the controls: two rows, each a control (in the readout's orange,
// with the font's button icons for a joypad) and what it does (in white), over the end
// banner's brown; in a band under the planet where there is room for one, else in a block in
// the bottom-left corner beside it.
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
constexpr float kMargin = 8;      // kept clear at either edge of the screen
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

// How far play reaches beyond the rim, in world units: the creatures and the cannon stand 64
// above it, and their images (drawn at twice the zoom) reach as far again.
constexpr float kPlayReach = 128;
constexpr float kLine = 44;  // a line of text at scale 1, in units

// Which icons a row's control ends with, and how wide they are with the gap before them, at
// `scale`.
float IconsWidth(const Row& row, float scale) {
  float width = 0;
  for (int icon : row.icons) {
    if (icon != 0) width += kFontCell * scale;
  }
  return width > 0 ? width + kGlyphHalf * scale / kTextScale : 0;
}

// The widest of the device's control columns (texts and icons) and of its action column, at
// kTextScale. Both grow with the scale, so they are measured once there.
void ColumnWidths(int device, float* controls, float* actions) {
  *controls = *actions = 0;
  for (int r = 0; r < 2; ++r) {
    float left = 0, right = 0;
    KovaTextInk(Texts().action[device][r], 0, kTextScale, 0, &left, &right);
    *actions = std::max(*actions, right);
    KovaTextInk(Texts().control[device][r], 0, kTextScale, 0, &left, &right);
    *controls = std::max(*controls, right + IconsWidth(kRows[device][r], kTextScale));
  }
}

// At most kTextScale, and less when `width` (measured at kTextScale) is more than `room`.
float Fit(float width, float room) {
  return width <= room ? kTextScale : kTextScale * std::max(room, 0.f) / width;
}

// One control: its text, then its icons, from x (left-aligned) at `scale`.
void DrawControl(const Row& row, const String& text, float x, float y, float scale, float alpha) {
  const int font = kx_kova_KOVA_Font;
  kx_kova_SetCol(kControlColour[0], kControlColour[1], kControlColour[2], alpha);
  const int end = kx_kova_Text(x, y, text, 0, 1);
  float at = (text.Length() > 0 ? static_cast<float>(end) + kGlyphHalf * scale / kTextScale : x) +
             kFontCell * scale / 2;
  kx_kova_SetCol(255, 255, 255, alpha);
  for (int icon : row.icons) {
    if (icon == 0) continue;
    kx_kova_DrawImg(font, at, y, icon);
    at += kFontCell * scale;
  }
}

// Below the planet, when there is room: a band across the screen, each row's control on the
// left of the middle and what it does on the right.
void DrawBand(int device, float alpha) {
  const float w = static_cast<float>(kx_kova_jscrw), h = static_cast<float>(kx_kova_jscrh);
  const float middle = static_cast<float>(kx_kova_jscrw / 2);
  kx_kova_SetCol(kBand[0], kBand[1], kBand[2], kBandAlpha * alpha);
  kx_kova_Rect(0, h - kBandTop, w, kBandTop - kBandBottom);
  float controls = 0, actions = 0;
  ColumnWidths(device, &controls, &actions);
  const float room = middle - kGap - kMargin;
  const float scale = std::min(Fit(controls, room), Fit(actions, room));
  kx_kova_SetSize(scale);
  for (int r = 0; r < 2; ++r) {
    const Row& row = kRows[device][r];
    const String& control = Texts().control[device][r];
    float left = 0, right = 0;
    KovaTextInk(control, 0, scale, 0, &left, &right);
    const float width = right + IconsWidth(row, scale);
    const float y = h - kRowY[r];
    DrawControl(row, control, middle - kGap - width, y, scale, alpha);
    kx_kova_SetCol(255, 255, 255, alpha);
    kx_kova_Text(middle + kGap, y, Texts().action[device][r], 0, 1);
  }
}

// Beside the planet, on screens too short for the band under it (16:9 and wider): a block in
// the bottom-left corner, each row's control above what it does.
void DrawCorner(int device, float alpha, float room) {
  const float h = static_cast<float>(kx_kova_jscrh);
  float controls = 0, actions = 0;
  ColumnWidths(device, &controls, &actions);
  const float scale = Fit(std::max(controls, actions + kGap), room - 2 * kMargin);
  const float line = kLine * scale;
  const float top = h - kBandBottom - 4 * line - kMargin;
  kx_kova_SetCol(kBand[0], kBand[1], kBand[2], kBandAlpha * alpha);
  kx_kova_Rect(0, top - kMargin, room, h - kBandBottom - top + kMargin);
  kx_kova_SetSize(scale);
  for (int r = 0; r < 2; ++r) {
    const float y = top + line * (2 * static_cast<float>(r) + 0.5f);
    DrawControl(kRows[device][r], Texts().control[device][r], kMargin, y, scale, alpha);
    kx_kova_SetCol(255, 255, 255, alpha);
    kx_kova_Text(kMargin + kGap * scale / kTextScale, y + line, Texts().action[device][r], 0, 1);
  }
}

void Draw(float alpha) {
  const int font = kx_kova_KOVA_Font;
  if (font < 1 || font > kLastDrawableSlot) return;
  const int device = std::clamp(static_cast<int>(KovaLastDevice()), 0, 2);
  // Where play lies on screen: the planet's centre where the camera rests, in the middle of
  // the screen (not where it is now: the camera follows the shells, and the hint stays put),
  // and how far its creatures reach.
  const float reach = (kx_kova_plr[kPlanetRadius] + kPlayReach) * kx_kova_plr[kZoom];
  const float middleX = static_cast<float>(kx_kova_jscrw) / 2;
  const float middleY = static_cast<float>(kx_kova_jscrh) / 2;
  const float below = static_cast<float>(kx_kova_jscrh) - kBandTop;
  const float beside = middleX - reach;
  kx_kova_ResetDraw();
  if (middleY + reach <= below || beside < kBandTop) {
    DrawBand(device, alpha);
  } else {
    DrawCorner(device, alpha, beside);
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
