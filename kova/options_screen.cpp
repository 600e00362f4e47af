// The options screen: a scrolling list of setting rows (sliders, switches and two actions)
// driven by the controls, dragged and flung with the pointer, and touched row by row. The
// values live in the option slots and are saved whenever the screen closes.
//
// [SECTION] Layout and latches
// [SECTION] The screen
// [SECTION] One row
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "app/app.h"
#include "kova/draw.h"
#include "kova/save.h"
#include "kova/screen_parts.h"
#include "kova/screens.h"
#include "kova/sfx.h"
#include "kova/text.h"

namespace {

// [SECTION] Layout and latches

constexpr int kRowPitch = 116;  // units from one row to the next
constexpr int kPanelW = 420, kPanelH = 68;
constexpr int kPanelMargin = 8;  // a screen narrower than a panel has the panels this far in
constexpr int kIconBox = 66;
constexpr int kFollowMargin = 64;  // the cursor row is kept this far inside the screen
constexpr int kFollowStep = 16;
constexpr int kDrawMargin = 96;  // rows further off the screen draw nothing
constexpr int kScrollTop = 128;  // the target never rests lower than this
constexpr int kMaxSpeed = 8;
constexpr int kFlingSpeed = 3;  // a drag faster than this is a fling
constexpr int kListTail = 812;  // from the first value row to the last row's end
constexpr int kPushBack = 8;    // how fast a list pushed off the top comes back
constexpr float kLabelScale = 0.5f, kSwitchScale = 0.75f, kMarkScale = 0.75f;
constexpr int kSwitchOffset = 72;  // the switch text and slider marks sit right of centre
constexpr int kSwitchBoxW = 220, kSwitchBoxH = 62;
constexpr int kMarkPitch = 22, kMarkBoxH = 46;

// Entries of kx_kova_kdis.
constexpr int kLatchConfirm = 30;
constexpr int kLatchSideways = 31;
constexpr int kLatchUpDown = 32;
constexpr int kLatchTouch = 33;
constexpr int kLatchPointer = 34;  // -1 while the list is dragged, -2 while on a slider
constexpr int kLatchClose = 38;
constexpr int kDragFlag = 47;  // the list was flung: it stops following the cursor
constexpr int kDragging = -1, kOnSlider = -2;

// The rows, top to bottom. The overscan row shows only in the console build, where it moves
// the rows after it down by one.
enum RowKind { kAction, kSlider, kSwitch };
struct Row {
  const char* label;
  int slot;  // option slot; -1 for the actions
  int icon;  // frame of the option icons
  RowKind kind;
};
constexpr Row kRows[] = {
    {"Back", -1, 0, kAction},
    {"Overscan", kSetOverscan, 3, kSlider},
    {"Fullscreen [F11]", -1, 3, kAction},
    {"SFX", kSetEffectsVolume, 1, kSlider},
    {"Music", kSetMusicVolume, 2, kSlider},
    {"Invert Y - Left Stick", kSetInvertLeftY, 4, kSwitch},
    {"Invert Y - Right Stick", kSetInvertRightY, 5, kSwitch},
    {"Screenshot Mode [F2]", kSetScreenshot, 3, kSwitch},
    {"Framerate [F1]", kSetFrameRate, 47, kSwitch},
};
constexpr int kRowCount = static_cast<int>(std::size(kRows));
constexpr int kOverscanRow = 1, kFullscreenRow = 2;  // indices of kRows
constexpr int kSliderMax = 10;

// The screen's row number of kRows[i], or -1 when the row is not shown.
int RowNumber(int i) {
  if (kx_kova_isOuya == 1 || i < kOverscanRow) return i;
  return i == kOverscanRow ? -1 : i - 1;
}

// Labels are made once: the screen allocates nothing per update.
const String& Label(int i) {
  static const std::vector<String> labels = [] {
    std::vector<String> made;
    for (const Row& row : kRows) made.emplace_back(row.label);
    return made;
  }();
  return labels[static_cast<size_t>(i)];
}

// The switch texts: their spaces belong to them, so the centred word sits left or right.
const String& SwitchText(int slot, int value) {
  static const String kInverted("Inverted   "), kStandard("   Standard"), kOff("Off   "),
      kOn("    On");
  if (slot == kSetInvertLeftY || slot == kSetInvertRightY) {
    return value == 1 ? kInverted : kStandard;
  }
  return value == 1 ? kOn : kOff;
}

// Every way out: the screen closes, every control stays inert until released, and the
// settings are saved. The list follows its cursor again when the screen next opens.
void Close() {
  kx_kova_LockKeys();
  kx_kova_KOVA_OptCred = kOverlayNone;
  kx_kova_PlaySFX(kSoundConfirm);
  kx_kova_kdis[kDragFlag] = 0;
  kx_kova_Save();
}

// Marks at the screen's corners while the overscan row is chosen, so the picture can be
// fitted to a television's visible area.
void OverscanCorners() {
  const int w = kx_kova_jscrw, h = kx_kova_jscrh;
  constexpr float kLong = 64, kShort = 24;
  for (const int cx : {0, 1}) {
    for (const int cy : {0, 1}) {
      const float x = cx ? float(w) : 0, y = cy ? float(h) : 0;
      kx_kova_Rect(x, y, kLong, kShort, float(2 * cx), float(2 * cy));
      kx_kova_Rect(x, y, kShort, kLong, float(2 * cx), float(2 * cy));
    }
  }
}

}  // namespace

// [SECTION] The screen

void KovaOpenOptions() {
  kx_kova_KOVA_OptCred = kOverlayOptions;
  kx_kova_KOVA_MenuPos[kMenuOptionsTarget] = kScrollTop;  // the rows slide in from below
}

int kx_kova_Options() {
  Array<int>& menu = kx_kova_KOVA_MenuPos;
  Array<int>& kdis = kx_kova_kdis;
  KovaTileBackground();

  // Scrolling: the position eases toward the target, which the speed pushes.
  int& speed = menu[kMenuOptionsSpeed];
  int& target = menu[kMenuOptionsTarget];
  int& position = menu[kMenuOptionsScroll];
  position = static_cast<int>(std::trunc(position - (position - target) * 0.125f));
  if (std::abs(position - target) < 1) position = target;
  target = std::min(target, kScrollTop) + speed;
  speed = std::clamp(speed, -kMaxSpeed, kMaxSpeed);
  speed -= (speed > 0) - (speed < 0);

  // The rows. Only "Back" and the full-screen row act when activated; the others change
  // their own values.
  for (int i = 0; i < kRowCount; ++i) {
    const int number = RowNumber(i);
    if (number < 0) continue;
    const Row& row = kRows[i];
    const int max = row.kind == kSlider ? kSliderMax : row.kind == kSwitch ? 1 : 0;
    if (kx_kova_Option(position + kRowPitch * number, row.slot, number, row.icon, Label(i), 0, max,
                       row.kind) != 1) {
      continue;
    }
    if (i == 0) {
      menu[kMenuOptionsCursor] = 0;
      Close();
    } else if (i == kFullscreenRow) {
      kx_kova_FullscreenFlip();
    }
  }
  kx_kova_KOVA_ScreenshotMode = kx_kova_KOVA_Set[kSetScreenshot];
  kx_kova_KOVA_DebugMode = kx_kova_KOVA_Set[kSetFrameRate];
  if (kx_kova_isOuya == 1 && menu[kMenuOptionsCursor] == RowNumber(kOverscanRow)) {
    OverscanCorners();
  }

  // The list cannot be pushed off the top: once its last row ends above the middle of the
  // screen it comes back.
  const int first = RowNumber(kFullscreenRow), last = RowNumber(kRowCount - 1);
  if (position + kRowPitch * first + kListTail < kx_kova_jscrh / 2) target += kPushBack;

  // Dragging. The movement counts from the second update the pointer is held: the first
  // one's reading is the end of an earlier drag.
  if (kx_kova_mdAll > 0 && (kdis[kLatchPointer] == 0 || kdis[kLatchPointer] == kDragging)) {
    const int moved = kdis[kLatchPointer] == kDragging ? kx_kova_msy : 0;
    kdis[kLatchPointer] = kDragging;
    speed = static_cast<int>(std::trunc(speed + 2.0f * moved));
    if (std::abs(speed) > kFlingSpeed) kdis[kDragFlag] = 1;
  }

  // Latches are freed by letting go.
  if (!KovaAnyHeld({kControlFire, kControlBack})) kdis[kLatchConfirm] = 0;
  if (!KovaAnyHeld({kControlLeft, kControlRight})) kdis[kLatchSideways] = 0;
  if (!KovaAnyHeld({kControlUp, kControlDown})) {
    kdis[kLatchUpDown] = 0;
    if (kx_kova_mdAll == 0) kdis[kLatchTouch] = kdis[kLatchPointer] = 0;
  }

  // The cursor, without wrapping.
  int& cursor = menu[kMenuOptionsCursor];
  if (kdis[kLatchUpDown] == 0) {
    const int step = KovaHeld(kControlUp) ? -1 : KovaHeld(kControlDown) ? 1 : 0;
    if (step != 0) {
      cursor = std::clamp(cursor + step, 0, last);
      kdis[kLatchUpDown] = 1;
      kx_kova_PlaySFX(kSoundMove);
      kdis[kDragFlag] = 0;
    }
  }

  if (KovaAnyHeld({kControlButton3, kControlPause})) {
    if (kdis[kLatchClose] == 0) Close();
  } else {
    kdis[kLatchClose] = 0;
  }
  return 0;
}

// [SECTION] One row

int kx_kova_Option(int y, int slot, int row, int icon, String label, int min, int max, int style) {
  (void)style;
  Array<int>& menu = kx_kova_KOVA_MenuPos;
  Array<int>& kdis = kx_kova_kdis;
  const int w = kx_kova_jscrw / 2, h = kx_kova_jscrh;
  int& cursor = menu[kMenuOptionsCursor];
  bool selected = row == cursor;

  // The list follows the cursor row unless it was flung.
  if (selected && kdis[kDragFlag] == 0) {
    if (y < kFollowMargin) {
      menu[kMenuOptionsTarget] += kFollowStep;
    } else if (y >= h - (kFollowMargin - 1)) {
      menu[kMenuOptionsTarget] -= kFollowStep;
    }
  }
  if (y < -kDrawMargin || y > h + kDrawMargin) return 0;
  const float fy = static_cast<float>(y);

  // The panel; touching it picks the row. The switch and the slider's marks stay within 182
  // units of the middle, so a panel narrowed to a screen half as wide as high still holds them.
  const float panelW = static_cast<float>(std::min(kPanelW, kx_kova_jscrw - 2 * kPanelMargin));
  const float left = static_cast<float>(w) - panelW / 2;
  if (kdis[kLatchPointer] == 0 && kx_kova_MouseIn(left, fy - kPanelH / 2, panelW, kPanelH)) {
    kdis[kDragFlag] = 0;
    if (!selected) {
      cursor = row;
      selected = true;
      kdis[kLatchTouch] = kdis[kLatchPointer] = 1;
      kx_kova_PlaySFX(kSoundMove);
    }
  }
  kx_kova_ResetDraw();
  kx_kova_Ink(row % 9 + 1, selected ? 1.25f : 0.6f);
  kx_kova_Alpha(selected ? 0.75f : 0.5f);
  kx_kova_Rect(left, fy - kPanelH / 2, panelW, kPanelH);

  // Icon and label.
  kx_kova_SetCol(0, 0, 0, 0.5f);
  kx_kova_Rect(left + 1, fy - kIconBox / 2, kIconBox, kIconBox);
  kx_kova_ResetDraw();
  kx_kova_DrawImg(kOptionSheet, left + 33, fy, icon);
  kx_kova_SetSize(kLabelScale);
  kx_kova_Text(left + 4, fy - 44, label);

  int* value = slot >= 0 && slot < kx_kova_KOVA_Set.Length() ? &kx_kova_KOVA_Set[slot] : nullptr;
  const float markX = static_cast<float>(w + kSwitchOffset);
  if (value && max == 1) {
    // A switch: a touch flips it, once per touch.
    kx_kova_SetSize(kSwitchScale);
    kx_kova_Text(markX, fy - 8, SwitchText(slot, *value), 1, 1);
    if (selected && kdis[kLatchTouch] == 0 &&
        kx_kova_MouseIn_Centered(markX, fy, kSwitchBoxW, kSwitchBoxH)) {
      *value = *value == 1 ? 0 : 1;
      kdis[kLatchTouch] = 1;
      kx_kova_PlaySFX(kSoundMove);
    }
  } else if (value && max == kSliderMax) {
    // A slider: eleven marks rising to the right; touching one sets it.
    kx_kova_SetSize(kMarkScale);
    static const String kMark("#"), kDot(".");
    for (int i = 0; i <= kSliderMax; ++i) {
      const float x = static_cast<float>(w + kMarkPitch * i - 88);
      if (i == *value) {
        kx_kova_Text(x, fy + 2, kMark, 1, 1);
      } else {
        kx_kova_Text(x, fy - 2 * i + 2, kDot, 1, 1);
      }
      if (selected && kdis[kLatchPointer] != 1 &&
          kx_kova_MouseIn_Centered(x - 6, fy, kMarkPitch, kMarkBoxH)) {
        kdis[kLatchPointer] = kOnSlider;
        if (*value != i) {
          *value = i;
          kx_kova_PlaySFX(kSoundMove);
        }
      }
    }
  }
  kx_kova_ResetDraw();

  if (selected) {
    if (value && kdis[kLatchSideways] == 0) {
      const int step = KovaHeld(kControlLeft) ? -1 : KovaHeld(kControlRight) ? 1 : 0;
      if (step != 0) {
        *value += step;
        kdis[kLatchSideways] = 1;
        kx_kova_PlaySFX(kSoundMove);
      }
    }
    if (value) *value = std::clamp(*value, min, max);
    if (kdis[kLatchConfirm] == 0 && KovaAnyHeld({kControlFire, kControlBack})) {
      if (value) *value = *value == min ? max : min;
      kx_kova_PlaySFX(kSoundConfirm);
      kx_kova_LockKeys();
      return 1;
    }
  }

  // "Back" is touched twice: once to pick it, once to act.
  if (row == 0 && selected && kdis[kLatchPointer] == 0 &&
      kx_kova_MouseIn(64, fy - kPanelH / 2, static_cast<float>(kx_kova_jscrw - 128), kPanelH)) {
    return 1;
  }
  return 0;
}
