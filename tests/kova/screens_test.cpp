// The framework's screens driven directly through the control and pointer tables (no input
// device): the name entry's wheel, repeat, cursor actions, touches and finish; the options
// list's scrolling; the pause toy's bounce; and the score displays' easing, targets and
// markers. Scripted runs of the whole game are in tests/sim/screens_test.cpp.
#include <cmath>
#include <string>
#include <vector>

#include "tests/kova/kova_fixture.h"

namespace {

constexpr int kFont = 99;
constexpr int kDragFlag = 47;  // the options list's latch: set once the list was flung

class ScreensTest : public KovaTest {
 protected:
  void SetUp() override {
    KovaTest::SetUp();
    UseFont();
    kx_kova_KOVA_ImgW[90] = 128;  // the icon sheet's frames
    kx_kova_KOVA_ImgD[90] = 16;
    for (int& latch : kx_kova_kdis) latch = 0;
    for (int& latch : kx_kova_mdis) latch = 0;
  }

  static void Hold(int control, bool held = true) {
    kx_kova_KOVA_Control[control] = held ? 1.f : 0.f;
  }
  static void ReleaseAll() {
    for (float& c : kx_kova_KOVA_Control) c = 0;
    Lift();
  }
  // The pointer down at (x, y) in virtual units, as the per-update step leaves the tables.
  static void Touch(float x, float y) {
    kx_kova_KOVA_Touch[0] = 1;
    kx_kova_KOVA_Touch[1] = x;
    kx_kova_KOVA_Touch[2] = y;
    kx_kova_mdAll = 1;
  }
  static void Lift() {
    kx_kova_KOVA_Touch[0] = 0;
    kx_kova_mdAll = 0;
    kx_kova_mdis[0] = 0;
  }
  // One update of a screen on a fresh draw list.
  template <typename F>
  static void Run(F screen) {
    kx_kova_Sprtup = 0;
    kx_kova_ResetDraw();
    screen();
  }
  // The image entries of the list being built in one slot.
  static std::vector<Entry> ImagesOf(int slot) {
    std::vector<Entry> found;
    for (int k = 0; k < kx_kova_Sprtup; ++k) {
      if (Built(k).kind() == kKindImage && Built(k).slot() == slot) found.push_back(Built(k));
    }
    return found;
  }
};

// [SECTION] Name entry

class NameEntryTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    KovaOpenNameEntry();
    SetName("Name");
  }
  static void SetName(const std::string& name) {
    for (int i = 0; i < 16; ++i) {
      kx_kova_KOVA_Username[i] = i < int(name.size()) ? name[size_t(i)] - 32 : 0;
    }
  }
  static std::string Name() {
    std::string name;
    for (int i = 0; i < 13; ++i) name += char(kx_kova_KOVA_Username[i] + 32);
    return name;
  }
  static int& Cursor() { return kx_kova_KOVA_MenuPos[kMenuNameCursor]; }
  static void Update() {
    Run([] { kx_kova_EnterName(); });
  }
  // One press of the control and its release, an update each.
  static void Press(int control) {
    Hold(control);
    Update();
    Hold(control, false);
    Update();
  }
};

TEST_F(NameEntryTest, TheWheelStepsThroughTheCharactersWithItsJumps) {
  const struct {
    char from;
    std::vector<int> held;
    char to;
  } cases[] = {
      {' ', {kControlDown}, '9'},
      {'~', {kControlUp}, 'A'},
      {'>', {kControlUp}, ' '},
      {'@', {kControlDown}, ' '},
      {'!', {kControlDown}, '~'},
      {' ', {kControlUp}, 'A'},
      {'A', {kControlDown}, '@'},
      {'0', {kControlUp}, '1'},
      {'9', {kControlUp}, ':'},
      {'M', {kControlUp, kControlDown}, 'L'},  // together: one step down
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("from '") + c.from + "'");
    ReleaseAll();
    Update();
    kx_kova_KOVA_Username[0] = c.from - 32;
    Cursor() = 0;
    for (const int control : c.held) Hold(control);
    Update();
    EXPECT_EQ(char(kx_kova_KOVA_Username[0] + 32), c.to);
  }
}

TEST_F(NameEntryTest, AHeldWheelRepeatsAfterThirtyThenFifteenThenEveryTwoUpdates) {
  SetName("");
  std::vector<int> steps;
  Hold(kControlUp);
  for (int u = 0; u < 60; ++u) {
    const int before = kx_kova_KOVA_Username[0];
    Update();
    if (kx_kova_KOVA_Username[0] != before) steps.push_back(u);
  }
  std::vector<int> expected = {0, 30, 45};
  for (int u = 47; u < 60; u += 2) expected.push_back(u);
  EXPECT_EQ(steps, expected);

  // Letting go starts the count again.
  Hold(kControlUp, false);
  Update();
  steps.clear();
  Hold(kControlUp);
  for (int u = 0; u < 40; ++u) {
    const int before = kx_kova_KOVA_Username[0];
    Update();
    if (kx_kova_KOVA_Username[0] != before) steps.push_back(u);
  }
  EXPECT_EQ(steps, (std::vector<int>{0, 30}));
}

TEST_F(NameEntryTest, CursorActionsActOncePerPressAndStopOrWrapAtTheEnds) {
  const struct {
    const char* name;
    int cursor;
    std::vector<int> presses;
    const char* result;  // the 13 characters
    int cursorAfter;
  } cases[] = {
      {"right four times and up", 0, {5, 5, 5, 5, 0}, "NameA        ", 4},
      {"advance copies into a space", 0, {5, 5, 5, 5, 0, 10}, "NameAA       ", 5},
      {"advance onto a character keeps it", 0, {10}, "Name         ", 1},
      {"erase at box 0 stays there", 0, {11}, " ame         ", 0},
      {"erase moves left", 2, {11}, "Na e         ", 1},
      {"left from box 0 wraps to 12", 0, {3}, "Name         ", 12},
      {"right from box 12 wraps to 0", 12, {5}, "Name         ", 0},
      {"advance at box 12 stays", 12, {10}, "Name         ", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetName("Name");
    ReleaseAll();
    Update();
    Cursor() = c.cursor;
    for (const int control : c.presses) Press(control);
    EXPECT_EQ(Name(), c.result);
    EXPECT_EQ(Cursor(), c.cursorAfter);
  }
}

TEST_F(NameEntryTest, FinishClosesSavesAndLocksEverythingButNotWithAnotherAction) {
  const int saves = KovaSavesMade();
  // An action and the finish button in one update: the action takes the press.
  Hold(kControlLeft);
  Hold(kControlButton4);
  Update();
  EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayName);
  EXPECT_EQ(Cursor(), 12);
  Hold(kControlLeft, false);
  Update();  // the finish button is still held: the lock stays until it is let go too
  EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayName);

  ReleaseAll();
  Update();
  Hold(kControlPause);
  Update();
  EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayNone);
  EXPECT_EQ(kx_kova_KOVA_ForceSend, 1);
  EXPECT_EQ(KovaSavesMade(), saves + 1);
  for (int i = 0; i < kLatches; ++i) {
    EXPECT_EQ(kx_kova_kdis[i], 1) << i;
    EXPECT_EQ(kx_kova_mdis[i], 1) << i;
  }
}

TEST_F(NameEntryTest, TouchesPickABoxTurnTheWheelAndFinish) {
  // Boxes are 32 units apart from x = 208 at y = 300 (the cursor box is lifted by 8).
  Update();
  Touch(208 + 32 * 6, 300);
  Update();
  EXPECT_EQ(Cursor(), 6);
  Lift();
  Update();
  Touch(208 + 32 * 6 - 8, 292 - 60);  // the arrow above the cursor box
  Update();
  EXPECT_EQ(char(kx_kova_KOVA_Username[6] + 32), 'A');
  Lift();
  Update();
  Touch(208 + 32 * 6 - 8, 292 + 60);  // and below
  Update();
  EXPECT_EQ(char(kx_kova_KOVA_Username[6] + 32), '@');
  Lift();
  Update();
  Touch(48, 38);  // the finish button
  Update();
  EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayNone);
}

TEST_F(NameEntryTest, ValuesOutsideTheWheelDrawAsSpaces) {
  kx_kova_KOVA_Username[0] = 200;
  kx_kova_KOVA_Username[1] = -7;
  Update();
  int glyphs = 0;
  for (const Entry& e : ImagesOf(kFont)) {
    if (e.y() == 292 || e.y() == 284) {  // the boxes' row, and the lifted cursor box
      EXPECT_GE(e.frame(), 0);
      EXPECT_LT(e.frame(), 95);
      ++glyphs;
    }
  }
  EXPECT_EQ(glyphs, 13);
}

// [SECTION] Options

class OptionsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    KovaOpenOptions();
  }
  static void Update() {
    Run([] { kx_kova_Options(); });
  }
  static int& Menu(int entry) { return kx_kova_KOVA_MenuPos[entry]; }
};

TEST_F(OptionsTest, TheListSlidesInAndCannotBePushedOffTheTop) {
  for (int u = 0; u < 120; ++u) Update();
  EXPECT_NEAR(Menu(kMenuOptionsScroll), 128, 7);  // slid in from 0 to about the target
  // Flung far up: once the last row ends above the middle it is brought back.
  Menu(kMenuOptionsScroll) = Menu(kMenuOptionsTarget) = -3000;
  kx_kova_kdis[kDragFlag] = 1;  // flung: the list does not follow the cursor
  for (int u = 0; u < 600; ++u) Update();
  const int lastRowEnd = Menu(kMenuOptionsScroll) + 116 + 812;
  EXPECT_GE(lastRowEnd, 300);
  EXPECT_LE(lastRowEnd, 300 + 128);  // back to about the middle, not to the top
}

TEST_F(OptionsTest, TheCursorRowIsFollowedUntilTheListIsFlung) {
  for (int u = 0; u < 60; ++u) Update();
  Menu(kMenuOptionsCursor) = 7;  // the last row, below the screen
  for (int u = 0; u < 200; ++u) Update();
  const int y = Menu(kMenuOptionsScroll) + 116 * 7;
  EXPECT_LT(y, 600 - 63 + 16);
  EXPECT_GE(y, 64);

  // A fling stops the following.
  kx_kova_kdis[kDragFlag] = 1;
  Menu(kMenuOptionsScroll) = Menu(kMenuOptionsTarget) = 128;
  for (int u = 0; u < 60; ++u) Update();
  EXPECT_EQ(Menu(kMenuOptionsScroll), 128);
}

TEST_F(OptionsTest, TouchingAnotherRowSelectsItAndASwitchFlipsOncePerTouch) {
  for (int u = 0; u < 120; ++u) Update();
  // The "Invert Y - Left Stick" switch is row 4: y = 128 + 4 * 116.
  const float y = 128 + 4 * 116 - 300;  // scrolled so that it is on the screen
  Menu(kMenuOptionsScroll) = Menu(kMenuOptionsTarget) = 128 - 300;
  kx_kova_kdis[kDragFlag] = 1;
  const int before = kx_kova_KOVA_Set[kSetInvertLeftY];
  Touch(472, y);
  Update();
  EXPECT_EQ(Menu(kMenuOptionsCursor), 4);
  EXPECT_EQ(kx_kova_KOVA_Set[kSetInvertLeftY], before);  // the first touch only selects
  Update();
  EXPECT_EQ(kx_kova_KOVA_Set[kSetInvertLeftY], before);
  Lift();
  Update();
  Touch(472, y);
  Update();
  Update();
  EXPECT_EQ(kx_kova_KOVA_Set[kSetInvertLeftY], 1 - before);  // once, however long it is held
}

// [SECTION] Every screen

TEST_F(ScreensTest, UpdatesOfTheScreensMakeNoNewObjects) {
  kx_kova_KOVA_MenuPos[kMenuLevelCursor] = 1;
  kx_kova_KOVA_MenuPos[kMenuLevelCount] = 3;
  kx_kova_KOVA_OnlineBoard = 1;
  kx_kova_DefaultCredits();
  const struct {
    const char* name;
    void (*screen)();
  } screens[] = {
      {"options", [] { kx_kova_Options(); }},
      {"credits", [] { kx_kova_Credits(); }},
      {"name entry", [] { kx_kova_EnterName(); }},
      {"pause", [] { kx_kova_Pause_Menu(); }},
      {"menu board", [] { kx_kova_Draw_Scoreboard(600, 410, 0, 0); }},
      {"score readout", [] { kx_kova_ShowScores(1, 1, 0, 0, 0, 0); }},
  };
  for (const auto& s : screens) {
    SCOPED_TRACE(s.name);
    Run(s.screen);  // the first update may make what it keeps
    const int64_t before = gc_new_bytes;
    for (int u = 0; u < 10; ++u) {
      host->ms += 17;
      Run(s.screen);
    }
    EXPECT_EQ(gc_new_bytes, before);
    EXPECT_GT(kx_kova_Sprtup, 0);
  }
}

// [SECTION] Pause toy

TEST_F(ScreensTest, ABallTouchingSeveralRingSegmentsBouncesOnce) {
  kx_kova_KOVA_Paused = 1;
  Array<float>& toy = kx_kova_paused;
  // The ring's top, where the paddle is, lies 196 above the toy's centre (544, 300); a ball
  // there touches five segments at once.
  toy[kToyPaddle] = 0;
  toy[kToyBallX] = 544;
  toy[kToyBallY] = 300 - 196;
  toy[kToyVelX] = 0;
  toy[kToyVelY] = -0.5f;
  toy[kToySpeed] = 3;
  toy[kToyCooldown] = -1;
  Run([] { kx_kova_Pause_Menu(); });
  EXPECT_EQ(toy[kToyRally], 1);
  EXPECT_EQ(toy[kToyCooldown], 19);
  EXPECT_GT(toy[kToyVelY], 0);                   // sent back down across the ring
  EXPECT_NEAR(toy[kToyHits + 5 + 0], 0, 0.01f);  // hit 1 recorded at the top of the ring
  // Still within reach in the next update: the cooldown holds the bounce off.
  toy[kToyBallY] = 300 - 196;
  Run([] { kx_kova_Pause_Menu(); });
  EXPECT_EQ(toy[kToyRally], 1);
  // A lost ball is served again from the centre and its rally may be the best.
  toy[kToyBallX] = -100;
  Run([] { kx_kova_Pause_Menu(); });
  EXPECT_EQ(toy[kToyRally], 0);
  EXPECT_EQ(toy[kToyBest], 1);
  EXPECT_NEAR(std::hypot(toy[kToyVelX], toy[kToyVelY]), 1.75f, 0.76f);
}

// [SECTION] Score displays

TEST_F(ScreensTest, TheReadoutEasesToTheScoreAndSnapsAndScreenshotModeHidesIt) {
  Array<float>& plr = kx_kova_plr;
  plr[50] = 60;
  float expected = 0;
  for (int u = 0; u < 40; ++u) {
    expected += (60 - expected) / 6;
    if (std::fabs(60 - expected) < 1) expected = 60;
    Run([] { kx_kova_ShowScores(1, 1, 0, 0, 0, 0); });
    ASSERT_FLOAT_EQ(plr[53], expected) << "update " << u;
  }
  EXPECT_EQ(plr[53], 60);
  EXPECT_GT(kx_kova_Sprtup, 0);

  kx_kova_KOVA_ScreenshotMode = 1;
  plr[50] = 90;
  Run([] { kx_kova_ShowScores(1, 1, 0, 0, 0, 0); });
  EXPECT_EQ(kx_kova_Sprtup, 0);
  EXPECT_EQ(plr[53], 60);
}

TEST_F(ScreensTest, TheReadoutAimsAtTheNextEntryToBeat) {
  // Normal's board: 500, 400, 300, 0, 0. Labels are drawn last, at y = 8 on the right.
  kx_kova_KOVA_GameType = 2;
  const int best[] = {500, 400, 300, 0, 0};
  for (int i = 0; i < 5; ++i) kx_kova_KOVA_Score[40 + i] = best[i];
  const struct {
    float score;
    const char* label;
    float green;  // 255 while chasing a place, 180 once past the best
  } cases[] = {
      {0, "3rd", 255}, {300, "3rd", 255}, {301, "2nd", 255}, {450, "1st", 255}, {501, "1st", 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    kx_kova_plr[50] = kx_kova_plr[53] = c.score;
    Run([] { kx_kova_ShowScores(1, 1, 0, 0, 0, 0); });
    std::string label;
    float green = -1;
    for (const Entry& e : ImagesOf(kFont)) {
      if (e.x() < 400 + 60 || e.y() > 40) continue;
      if (e.y() < 16) {
        label += char(e.frame() + 32);
      } else {
        green = e.green();
      }
    }
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(green, c.green);
  }
}

TEST_F(ScreensTest, TheMenuBoardWithNoHistoryKeepsItsMarkersOnTheLineAndMirrorsOnline) {
  kx_kova_KOVA_MenuPos[kMenuLevelCursor] = 1;
  kx_kova_KOVA_MenuPos[kMenuLevelCount] = 3;
  Run([] { kx_kova_Draw_Scoreboard(600, 410, 0, 0); });
  const std::vector<Entry> markers = ImagesOf(74);
  ASSERT_EQ(markers.size(), 5u);
  for (const Entry& m : markers) EXPECT_EQ(m.y(), 600 - 78);
  EXPECT_EQ(ImagesOf(82).size(), 1u);  // no online results yet: the local panel alone

  // Results move the markers up by their share of the best; online results add the mirror.
  const int board[] = {200, 0, 0, 0, 0, 200, 100, 0, 0, 0};
  for (int i = 0; i < 10; ++i) kx_kova_KOVA_Score[40 + i] = board[i];
  kx_kova_KOVA_OnlineBoard = 1;
  Run([] { kx_kova_Draw_Scoreboard(600, 410, 0, 0); });
  const std::vector<Entry> moved = ImagesOf(74);
  ASSERT_EQ(moved.size(), 5u);
  EXPECT_EQ(moved[0].y(), 600 - 78 - 40);
  EXPECT_EQ(moved[1].y(), 600 - 78 - 20);
  const std::vector<Entry> panels = ImagesOf(82);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[1].x(), 800 - 600);
  EXPECT_EQ(panels[1].e[kEntryScaleX], -1);

  // A cursor outside the list shows the panels without rows or markers.
  kx_kova_KOVA_MenuPos[kMenuLevelCursor] = 3;
  Run([] { kx_kova_Draw_Scoreboard(600, 410, 0, 0); });
  EXPECT_TRUE(ImagesOf(74).empty());
  EXPECT_EQ(ImagesOf(82).size(), 2u);
}

}  // namespace
