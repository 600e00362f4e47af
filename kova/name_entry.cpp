// The name entry: thirteen boxes, each a character wheel turned with up and down (held, it
// repeats faster and faster), a cursor moved with left and right or by touching a box, erase
// and advance, and a finish button. On a keyboard the name can simply be typed: while the
// screen is open the keys that type characters type them instead of acting as controls.
//
// [SECTION] The wheel
// [SECTION] Typing
// [SECTION] The screen
#include <algorithm>

#include "app/app.h"
#include "app/input.h"
#include "kova/draw.h"
#include "kova/save.h"
#include "kova/screen_parts.h"
#include "kova/screens.h"
#include "kova/sfx.h"
#include "kova/text.h"

namespace {

constexpr int kBoxes = kNameCharacters;
constexpr int kLastBox = kBoxes - 1;
constexpr int kBoxPitch = 32, kBoxSide = 30;
constexpr int kArrowReach = 60;  // the wheel's arrows above and below the cursor box
constexpr int kFinishX = 48, kFinishY = 38;
constexpr int kIconFinish = 11;
constexpr int kBlinkMs = 2000;  // the finish button's icon alternates its look at this period

// Entries of kx_kova_kdis.
constexpr int kActionLock = 0;   // one action per press
constexpr int kRepeatCount = 1;  // updates before the held wheel steps again
constexpr int kRepeatPause = 2;  // the next wait: 30, then 15, then every 2 updates
constexpr int kFirstRepeat = 30, kRepeatShrink = 15, kFastestRepeat = 2;

// Typing states (kMenuNameTyping).
constexpr int kJustOpened = 0, kOpen = 1, kTypedIn = 2;

// Characters are stored as code - 32; 0 is a space, 94 is "~".
constexpr int kSpace = 0, kTilde = 94;
constexpr int kFirstCode = 32, kLastCode = 126;
constexpr int kBackspace = 8, kDeleteChar = 127;

// [SECTION] The wheel

// Up from a space or "~" gives "A"; ">" gives a space; otherwise the next code.
int WheelUp(int c) {
  if (c == kSpace || c == kTilde) return 'A' - kFirstCode;
  if (c == '>' - kFirstCode) return kSpace;
  return c + 1;
}

// Down from a space gives "9"; "!" gives "~"; "@" gives a space; otherwise the previous code.
int WheelDown(int c) {
  if (c == kSpace) return '9' - kFirstCode;
  if (c == '!' - kFirstCode) return kTilde;
  if (c == '@' - kFirstCode) return kSpace;
  return c - 1;
}

// One step of a held wheel: acts when the countdown has run out, then waits the current
// pause, which shrinks from 30 to 15 and then to 2.
void WheelStep(int (*step)(int), int& box) {
  Array<int>& kdis = kx_kova_kdis;
  if (kdis[kRepeatCount] != 0) return;
  box = step(box);
  kdis[kRepeatCount] = kdis[kRepeatPause];
  const int next = kdis[kRepeatPause] - kRepeatShrink;
  kdis[kRepeatPause] = next <= 1 ? kFastestRepeat : next;
  kx_kova_PlaySFX(kSoundMove);
}

// [SECTION] Typing

// Typed characters, as a text field takes them: a character goes into the cursor box and the
// cursor moves on (staying on the last box); Backspace clears the box before an empty cursor
// box (or the cursor box itself) and Delete the cursor box. The first character typed into the
// first box replaces the whole name, as in a field whose text is selected. Characters typed in
// the update the screen opened (the key that opened it) are dropped.
void Type(Array<int>& name, int& cursor) {
  int& typing = kx_kova_KOVA_MenuPos[kMenuNameTyping];
  for (int ch = kx_input_GetChar(); ch != 0; ch = kx_input_GetChar()) {
    if (typing == kJustOpened) continue;
    if (ch >= kFirstCode && ch <= kLastCode) {
      if (typing != kTypedIn && cursor == 0) {
        for (int i = 1; i < kBoxes; ++i) name[i] = kSpace;
      }
      name[cursor] = ch - kFirstCode;
      cursor = std::min(cursor + 1, kLastBox);
    } else if (ch == kBackspace) {
      if (name[cursor] == kSpace && cursor > 0) --cursor;
      name[cursor] = kSpace;
    } else if (ch == kDeleteChar) {
      name[cursor] = kSpace;
    } else {
      continue;  // Enter, Escape, Tab and the navigation keys act as controls
    }
    typing = kTypedIn;
    kx_kova_PlaySFX(kSoundMove);
  }
  if (typing == kJustOpened) typing = kOpen;
}

// [SECTION] The screen

void Finish() {
  kx_kova_KOVA_ForceSend = 1;  // the scores go out with the new name at the end of the update
  kx_kova_KOVA_OptCred = kOverlayNone;
  kx_kova_PlaySFX(kSoundConfirm);
  kx_kova_LockKeys();
  kx_kova_Save();
}

}  // namespace

void KovaOpenNameEntry() {
  kx_kova_KOVA_OptCred = kOverlayName;
  kx_kova_KOVA_MenuPos[kMenuNameCursor] = 0;
  kx_kova_KOVA_MenuPos[kMenuNameTyping] = kJustOpened;
  // The wheel's repeat starts afresh, whatever locked the latches before.
  kx_kova_kdis[kRepeatCount] = 0;
  kx_kova_kdis[kRepeatPause] = kFirstRepeat;
}

int kx_kova_EnterName() {
  Array<int>& kdis = kx_kova_kdis;
  Array<int>& name = kx_kova_KOVA_Username;
  const int clock = kx_app_Millisecs();
  const int w = kx_kova_jscrw / 2, h = kx_kova_jscrh / 2;
  const int font = kx_kova_KOVA_Font;
  KovaTileBackground();

  if (!KovaAnyHeld({kControlFire, kControlBack, kControlButton3, kControlButton4, kControlPause,
                    kControlUp, kControlLeft, kControlRight, kControlDown})) {
    kdis[kActionLock] = 0;
  }
  const bool unlocked = kdis[kActionLock] == 0;

  static const String kTitle("Enter Your Name"), kUpArrow(">"), kDownArrow("<"),
      kFinishLabel("Finish"), kFinishButton("\u00acI");
  kx_kova_SetSize(1.25f);
  kx_kova_Text(static_cast<float>(w), static_cast<float>(h - 128), kTitle, 1, 1);

  // The boxes; a touch on one moves the cursor there, and the arrows by the cursor box turn
  // its wheel.
  int& cursor = kx_kova_KOVA_MenuPos[kMenuNameCursor];
  bool upArrow = false, downArrow = false;
  for (int i = 0; i < kBoxes; ++i) {
    const float cx = static_cast<float>(w - 192 + kBoxPitch * i);
    float cy = static_cast<float>(h);
    kx_kova_ResetDraw();
    const bool atCursor = i == cursor;
    if (atCursor) {
      kx_kova_SetCol(100, 200, 100, 0.75f);
      cy -= 8;
    } else {
      kx_kova_SetCol(180, 100, 0, 0.5f);
    }
    kx_kova_Rect(cx - 16, cy - 16, kBoxSide, kBoxSide);
    if (kx_kova_mdAll > 0 && kx_kova_MouseIn(cx - 16, cy - 16, kBoxSide, kBoxSide)) cursor = i;

    kx_kova_ResetDraw();
    const int v = name[i] >= 129 || name[i] < 0 ? kSpace : name[i];
    if (font >= 1 && font <= kLastDrawableSlot) kx_kova_DrawImg(font, cx + 8, cy - 8, v);
    if (atCursor) {
      kx_kova_SetRot(90);
      kx_kova_Text(cx, cy - kArrowReach, kUpArrow, 1, 1);
      kx_kova_Text(cx, cy + kArrowReach, kDownArrow, 1, 1);
      if (kx_kova_mdAll > 0 && unlocked) {
        upArrow = kx_kova_MouseIn_Centered(cx - 8, cy - kArrowReach, 64, 40) != 0;
        downArrow = kx_kova_MouseIn_Centered(cx - 8, cy + kArrowReach, 64, 40) != 0;
      }
      kx_kova_SetRot(0);
    }
  }
  kx_kova_ResetDraw();
  if (cursor < 0 || cursor > kLastBox) cursor = 0;  // a cursor from elsewhere

  // The wheel, repeating while held; up and down together give one down step.
  kdis[kRepeatCount] = std::max(kdis[kRepeatCount] - 1, 0);
  const bool down = KovaHeld(kControlDown) || downArrow;
  const bool up = KovaHeld(kControlUp) || upArrow;
  if (!down && !up) {
    kdis[kRepeatCount] = 0;
    kdis[kRepeatPause] = kFirstRepeat;
  }
  if (down) WheelStep(WheelDown, name[cursor]);
  if (up) WheelStep(WheelUp, name[cursor]);

  // Enter is read as the control table reads every key: held, or tapped since the last update.
  // It finishes, and so never advances, although it is also a fire key.
  const bool enter = KovaKeyPressed(kKeyEnter);

  // Cursor actions, one per press.
  if (kdis[kActionLock] == 0) {
    const bool left = KovaHeld(kControlLeft), right = KovaHeld(kControlRight);
    bool acted = true;
    if (left) {
      --cursor;
    } else if (right) {
      ++cursor;
    } else if (KovaHeld(kControlBack)) {
      name[cursor] = kSpace;
      cursor = std::max(cursor - 1, 0);
    } else if (KovaHeld(kControlFire) && !enter) {
      const int from = cursor;
      cursor = std::min(cursor + 1, kLastBox);
      if (name[cursor] == kSpace) name[cursor] = name[from];
    } else {
      acted = false;
    }
    if (acted) {
      kdis[kActionLock] = 1;
      kx_kova_PlaySFX(kSoundMove);
    }
  }
  if (cursor < 0) cursor = kLastBox;
  if (cursor > kLastBox) cursor = 0;
  Type(name, cursor);

  // The finish button; its icon shows the keyboard's key and the pad's button in turn.
  kx_kova_SetSize(0.75f);
  const float side = kx_kova_KOVA_ImgW[kIconSheet] * 0.75f;
  kx_kova_DrawImg(kIconSheet, kFinishX, kFinishY, kIconFinish);
  const bool finishTouched =
      kx_kova_mdAll > 0 && kx_kova_MouseIn_Centered(kFinishX, kFinishY, side, side) != 0;
  kx_kova_KeyPadMouse = clock % kBlinkMs < kBlinkMs / 2 ? 1 : 0;
  kx_kova_SetSize(0.5f);
  kx_kova_Text(kFinishX, 84, kFinishLabel, 1, 1);
  kx_kova_Text(kFinishX, 66, kFinishButton, 1, 1);
  kx_kova_ResetDraw();

  if (kdis[kActionLock] == 0 &&
      (KovaAnyHeld({kControlButton4, kControlPause}) || enter || finishTouched)) {
    Finish();
  }
  return 0;
}
