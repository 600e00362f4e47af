// The main menu: the title sliding in over a backdrop that parts to the sides, the entry list
// (start, name, options, credits, quit), the difficulty list that starts a game, and the text
// buttons they are made of. Every update redraws the whole menu; its state lives in the
// kMenu* slots of kx_kova_KOVA_MenuPos, and one press acts once through the menu's latch.
//
// [SECTION] Layout, controls and sounds
// [SECTION] Labels
// [SECTION] Main menu
// [SECTION] Entry lists
// [SECTION] Vertical list
// [SECTION] Text button
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "game/game.h"
#include "kova/kova.h"
#include "runtime/error.h"

namespace {

// [SECTION] Layout, controls and sounds

constexpr int kMenuLatch = 0;      // the main menu's entry of kx_kova_kdis
constexpr int kSoundMove = 98;     // a cursor move
constexpr int kSoundConfirm = 99;  // a confirm, a close or a page change

constexpr int kTitleSheet = 68;  // the title, frame 0
constexpr int kLogoSheet = 69;   // the second title, frame 0
constexpr int kIconSheet = 90;   // icons of 128 units
constexpr int kIconCorner = 10;  // shown at the top right
constexpr int kIconBack = 11;    // the back button of the difficulty list
constexpr float kBackX = 64, kBackY = 64;
constexpr float kIconSide = 128;  // an icon's frame, units at scale 1
constexpr float kBackAlpha = 0.75f;

constexpr float kTitleScale = 0.85f;
constexpr int kSlideEnd = 140;      // the title slide counter stops here
constexpr int kSlideStep = 4;       // counter steps per update
constexpr int kSlideUnits = 8;      // units the title moves per counter step
constexpr int kLogoSlideEnd = 120;  // the second title is in place from this counter on
constexpr float kLogoScale = 0.4f, kLogoScalePortrait = 0.35f;
constexpr int kLogoRest = 16, kLogoRestPortrait = 20;  // resting y, in slide units

constexpr int kBackdropStep = 32;  // units the backdrop slides per update
constexpr float kBackdropRotation = 45;
constexpr float kBackdropAlpha = 0.75f;

constexpr int kBoardInset = 100;  // the resting board panel's centre, from the right edge
constexpr int kBoardAbove = 190;  // its centre, from the bottom edge
// A panel's drawn box reaches this far from its centre at full size, and clears what is
// beside it by the gap.
constexpr float kBoardHalfWidth = 118, kBoardHalfHeight = 116, kBoardGap = 4;

constexpr int kBasicSpacing = 48;  // vertical list: button height and spacing, units
// The vertical list's left edge, from the screen's centre: the list stands between the local
// board panel by the right edge and the online one mirrored by the left, clear of both.
constexpr int kBasicLeftOfCentre = 80;
constexpr float kBasicWidth = 170;  // the widest item, "> Normal", at the title's scale
constexpr float kBasicAbove = 24;   // the first item's text reaches this far above its line

enum MenuItem { kItemStart, kItemName, kItemOptions, kItemCredits, kItemQuit };
// The entry lists, top to bottom. Quit is last, shown only when kx_kova_HasQuit is 1.
constexpr MenuItem kItemsWithName[] = {kItemStart, kItemName, kItemOptions, kItemCredits,
                                       kItemQuit};
constexpr MenuItem kItemsWithoutName[] = {kItemStart, kItemOptions, kItemCredits, kItemQuit};
constexpr float kWithNameScale = 0.75f;
constexpr int kWithNameSpacing = 40;
constexpr float kWithoutNameScale = 1;
constexpr int kWithoutNameSpacing = 48;

// The difficulty list's items, made on first use and kept.
gc_global<Array<String>> levelNames;

bool LatchClear() { return kx_kova_kdis[kMenuLatch] == 0; }

bool Held(int control) { return kx_kova_PlayKey(control, kPlayerAny) != 0; }

// An action taken: every control stays inert until released, and the action is heard.
void Acted(int sound) {
  kx_kova_LockKeys();
  kx_kova_PlaySFX(sound);
}

// Frees the menu's latch once the pointer and every control the screen reads are up.
void ReleaseLatch(std::initializer_list<int> controls) {
  if (kx_kova_mdAll != 0) return;
  for (const int control : controls) {
    if (Held(control)) return;
  }
  kx_kova_kdis[kMenuLatch] = 0;
}

// A touch on list entry `touched` (-1 for none): an entry other than the cursor's becomes the
// cursor's; true when the touch is on the cursor's entry, which it thereby activates.
bool TouchActivates(int& cursor, int touched) {
  if (touched < 0) return false;
  if (touched == cursor) return true;
  if (LatchClear()) {
    cursor = touched;
    Acted(kSoundMove);
  }
  return false;
}

// [SECTION] Labels
// Labels are made once, not per update; a label that depends on state is remade when it
// changes.

// "Name - " and the player's name, remade when the name changes.
const String& NameLabel() {
  static String label;
  static std::vector<int> shownFor;  // the name characters `label` was made from
  const Array<int>& name = kx_kova_KOVA_Username;
  if (label.Length() == 0 ||
      !std::equal(name.begin(), name.end(), shownFor.begin(), shownFor.end())) {
    label = String("Name - ") + kx_kova_MyName();
    shownFor.assign(name.begin(), name.end());
  }
  return label;
}

const String& ItemLabel(MenuItem item) {
  static const String kStart("Start Game"), kOptions("Options"), kCredits("Credits"), kQuit("Quit");
  switch (item) {
    case kItemStart:
      return kStart;
    case kItemName:
      return NameLabel();
    case kItemOptions:
      return kOptions;
    case kItemCredits:
      return kCredits;
    case kItemQuit:
      break;
  }
  return kQuit;
}

void Activate(MenuItem item) {
  switch (item) {
    case kItemStart:
      kx_kova_KOVA_MenuPos[kMenuPage] = kMenuPageLevels;
      break;
    case kItemName:
      KovaOpenNameEntry();
      break;
    case kItemOptions:
      KovaOpenOptions();
      break;
    case kItemCredits:
      kx_kova_KOVA_OptCred = kOverlayCredits;
      break;
    case kItemQuit:
      kxError(String());  // the program's normal way out: status 0
  }
}

// One update of an entry list: `count` items of which the last (quit) is shown only when
// kx_kova_HasQuit is 1, `spacing` units apart down to the screen's bottom edge, at x = W/4.
void EntryList(c_MyGame& game, const MenuItem* items, int count, float scale, int spacing) {
  const int shown = kx_kova_HasQuit == 1 ? count : count - 1;
  const int x = kx_kova_jscrw / 4;
  const int top = kx_kova_jscrh - spacing * count + (shown < count ? spacing : 0);
  int& cursor = kx_kova_KOVA_MenuPos[kMenuEntryCursor];

  kx_kova_SetSize(scale);
  int touched = -1;
  for (int i = 0; i < shown; ++i) {
    const int on = game.p_TBut(x, top + spacing * i, ItemLabel(items[i]), cursor == i, spacing);
    if (on && touched < 0) touched = i;
  }
  bool activate = TouchActivates(cursor, touched);
  if (Held(kControlUp) && cursor > 0 && LatchClear()) {
    --cursor;
    Acted(kSoundMove);
  }
  if (Held(kControlDown) && cursor < shown - 1 && LatchClear()) {
    ++cursor;
    Acted(kSoundMove);
  }
  if (Held(kControlFire)) activate = true;
  ReleaseLatch({kControlUp, kControlDown, kControlFire, kControlBack});
  if (activate && LatchClear() && cursor >= 0 && cursor < shown) {
    Acted(kSoundConfirm);
    Activate(items[cursor]);
  }
}

// [SECTION] Board panels
// On a screen twice as high as wide the two panels are drawn smaller (KovaBoardScale) and
// meet in the middle; on a screen not much higher than wide the difficulty list no longer
// fits between them and they stand above it; on a short wide screen they stand low enough to
// clear the back button.

// How far left of 3W + slide the local panel's centre stands. While the difficulty list is up
// the slide rests at -2W - 64 (it counts the update's step of the backdrop beyond the screen's
// width), so the panel rests 164 units in from the right edge, or less on a screen too narrow
// for that, where the two panels meet in the middle.
float BoardInset() {
  const float k = KovaBoardScale();
  const float meet =
      static_cast<float>(kx_kova_jscrw / 2) - (kBoardHalfWidth + kBoardGap) * k - 2 * kBackdropStep;
  return std::min(static_cast<float>(kBoardInset), meet);
}

// The panels' centre line, from where they come to rest (the online one mirrored at W - x).
float BoardHeight() {
  const int w = kx_kova_jscrw, h = kx_kova_jscrh;
  const float x = static_cast<float>(w - 2 * kBackdropStep) - BoardInset();
  const float k = KovaBoardScale();
  const float halfW = kBoardHalfWidth * k, halfH = kBoardHalfHeight * k;
  float y = static_cast<float>(h - kBoardAbove);
  const float listLeft = static_cast<float>(w / 2 - kBasicLeftOfCentre);
  const bool between = static_cast<float>(w) - x + halfW + kBoardGap <= listLeft &&
                       x - halfW - kBoardGap >= listLeft + kBasicWidth;
  if (!between) {
    const float listTop = static_cast<float>(h - kBasicSpacing * kx_kova_KOVA_Levels) - kBasicAbove;
    y = std::min(y, listTop - kBoardGap - halfH);
  }
  // Below the back button (and the corner icon, as high on the other side).
  return std::max(y, kBackY + kIconSide / 2 + kBoardGap + halfH);
}

}  // namespace

// [SECTION] Main menu

int c_MyGame::p_MainMenu() {
  const int w = kx_kova_jscrw, h = kx_kova_jscrh;
  Array<int>& menu = kx_kova_KOVA_MenuPos;
  kx_kova_SetCLSCol(80, 140, 80, 1);

  // The title drops in from above while the counter runs up to its end.
  const int t = menu[kMenuSlide];
  menu[kMenuSlide] = std::min(t < kSlideEnd ? t + kSlideStep : t, kSlideEnd);
  kx_kova_SetSize(kTitleScale);
  kx_kova_DrawImg(kTitleSheet, w / 2, h / 2 - kSlideUnits * std::max(0, kSlideEnd - t), 0);

  if (menu[kMenuPage] == kMenuPageLevels) {
    if (levelNames.Length() == 0) {
      levelNames = Array<String>{String("Easy"), String("Normal"), String("Hard")};
    }
    const int choice = p_Menu_Basic(levelNames);
    if (choice >= 0) {
      kx_kova_KOVA_GameMode = kModeStarting;
      kx_kova_KOVA_GameType = choice;  // the items are the game types 1, 2, 3 in order
      kx_kova_GuessControlMethod();    // how the choice was made, for the icons of play
    }
  }

  // Two triangles that cover the screen at slide 0 and part to the sides as it grows.
  const int slide = -2 * menu[kMenuBackdrop];
  kx_kova_SetRot(kBackdropRotation);
  kx_kova_SetCol(100, 100, 0, kBackdropAlpha);
  kx_kova_Triangle(slide - 124, -128, w + slide + 132, h + 128, slide - 124, h + 128);
  kx_kova_SetCol(100, 50, 0);
  kx_kova_Triangle(-slide - 128, -128, w - slide + 132, -128, w - slide + 132, h + 128);
  // What follows is drawn upright in white: the rotation and colour were the backdrop's.
  kx_kova_ResetDraw();

  if (menu[kMenuPage] == kMenuPageEntries) {
    if (kx_kova_KOVA_AllowName == 1) {
      p_Menu_A_Plus();
    } else {
      p_Menu_A();
    }
    // The backdrop closes while the entries show (the difficulty list opens it again).
    menu[kMenuBackdrop] = std::max(0, menu[kMenuBackdrop] - kBackdropStep);
  }
  menu[kMenuBackdrop] = std::min(menu[kMenuBackdrop], w);

  const int logoLag = std::max(0, kLogoSlideEnd - t);
  const bool portrait = kx_kova_KOVA_Orientation == 1;
  kx_kova_SetSize(portrait ? kLogoScalePortrait : kLogoScale);
  kx_kova_DrawImg(kLogoSheet, w / 2,
                  kSlideUnits * ((portrait ? kLogoRestPortrait : kLogoRest) - logoLag), 0);

  kx_kova_SetSize(1);
  kx_kova_DrawImg(kIconSheet, w - 64, 48, kIconCorner);

  // The board panels slide in with the backdrop parting and come to rest fully on the screen
  // once it has parted: the local one by the right edge, the online one mirrored by the left.
  const float x = static_cast<float>(3 * w + slide) - BoardInset();
  kx_kova_Draw_Scoreboard(x, BoardHeight(), 0, 0);
  return 0;
}

// [SECTION] Entry lists

int c_MyGame::p_Menu_A_Plus() {
  EntryList(*this, kItemsWithName, static_cast<int>(std::size(kItemsWithName)), kWithNameScale,
            kWithNameSpacing);
  return 0;
}

int c_MyGame::p_Menu_A() {
  EntryList(*this, kItemsWithoutName, static_cast<int>(std::size(kItemsWithoutName)),
            kWithoutNameScale, kWithoutNameSpacing);
  return 0;
}

// [SECTION] Vertical list

int c_MyGame::p_Menu_Basic(Array<String> items) {
  Array<int>& menu = kx_kova_KOVA_MenuPos;
  const int n = items.Length();
  kx_kova_KOVA_Levels = n;
  menu[kMenuBackdrop] += kBackdropStep;
  menu[kMenuLevelCount] = n;
  int& cursor = menu[kMenuLevelCursor];

  const int x = kx_kova_jscrw / 2 - kBasicLeftOfCentre, top = kx_kova_jscrh - kBasicSpacing * n;
  int touched = -1;
  for (int i = 0; i < n; ++i) {
    const int on = p_TBut(x, top + kBasicSpacing * i, items[i], cursor == i, kBasicSpacing);
    if (on && touched < 0) touched = i;
  }
  int chosen = -1;
  const bool touchChooses = TouchActivates(cursor, touched);
  if ((touchChooses || Held(kControlFire)) && LatchClear() && cursor >= 0 && cursor < n) {
    chosen = cursor + 1;
    Acted(kSoundConfirm);
  }

  if (Held(kControlUp) && LatchClear()) {
    --cursor;
    Acted(kSoundMove);
  }
  if (Held(kControlDown) && LatchClear()) {
    ++cursor;
    Acted(kSoundMove);
  }
  if (cursor < 0) cursor = n - 1;
  if (cursor >= n) cursor = 0;

  kx_kova_Alpha(kBackAlpha);
  const int backTouched = kx_kova_Button(kIconSheet, kBackX, kBackY, kIconBack);
  const bool back =
      backTouched || Held(kControlBack) || Held(kControlButton3) || Held(kControlPause);
  if (back && LatchClear()) {
    menu[kMenuPage] = kMenuPageEntries;
    Acted(kSoundConfirm);
  }

  ReleaseLatch(
      {kControlUp, kControlDown, kControlFire, kControlBack, kControlButton3, kControlPause});
  return chosen;
}

// [SECTION] Text button

int c_MyGame::p_TBut(float x, float y, String text, int selected, int height) {
  // A button with nothing drawn (no font, or a `selected` other than 0 and 1) cannot be hit.
  if (kx_kova_KOVA_Font == 0 || (selected != 0 && selected != 1)) return 0;
  // "> " and the text last shown selected, remade only when another text is selected.
  static String selectedFor, prefixed;
  if (selected == 1 && (prefixed.Length() == 0 || !(selectedFor == text))) {
    selectedFor = text;
    prefixed = String("> ") + text;
  }
  // The box spans the drawn text and leaves 4 units above and below it.
  const int right = kx_kova_Text(x, y, selected == 1 ? prefixed : text, 0, 1);
  const int inner = height - 8;
  return kx_kova_MouseIn(x, y - inner / 2, right - x, inner);
}
