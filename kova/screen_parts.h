// What the framework's screens share: the image sheets and sounds they use, the drifting tile
// background of the options, credits and name-entry screens, and small readers of the
// control table. Private to the framework's screen files.
#pragma once

#include <initializer_list>

#include "kova/controls.h"
#include "kova/globals.h"

// [SECTION] Image sheets
constexpr int kHistorySheet = 74;  // the scoreboard's history marker, frame 0
constexpr int kOptionSheet = 81;   // option icons; frame 48 is the background tile
constexpr int kBoardSheet = 82;    // the scoreboard panel, frame 0
constexpr int kIconSheet = 90;     // round icons of 128 units
constexpr int kRingSheet = 91;     // emblem rings and petals
constexpr int kTileFrame = 48;

// [SECTION] Sounds
constexpr int kSoundMove = 98;     // every cursor move and value change
constexpr int kSoundConfirm = 99;  // every confirm, close or page change

// [SECTION] Texts
// A text made from up to two numbers and remade only when they change, so a screen allocates
// nothing in an update where what it shows stays the same.
class KovaNumbersText {
 public:
  using Maker = String (*)(int a, int b);
  const String& For(int a, int b, Maker make) {
    if (!made_ || a != a_ || b != b_) {
      made_ = true;
      a_ = a;
      b_ = b;
      text_ = make(a, b);
    }
    return text_;
  }

 private:
  bool made_ = false;
  int a_ = 0, b_ = 0;
  String text_;
};
// "a:b".
String KovaPairText(int a, int b);
// a alone (b is not shown).
String KovaNumberText(int a, int b);

// [SECTION] Helpers
// The background of the full-screen overlays: a colour cycling slowly with the clock, and a
// grid of tiles drifting diagonally over it, white at alpha 0.2. Leaves the style reset.
void KovaTileBackground();
// True while `control` is held on any device.
inline bool KovaHeld(int control) { return kx_kova_PlayKey(control, kPlayerAny) != 0; }
// True while any of the controls is held.
inline bool KovaAnyHeld(std::initializer_list<int> controls) {
  for (const int c : controls) {
    if (KovaHeld(c)) return true;
  }
  return false;
}
