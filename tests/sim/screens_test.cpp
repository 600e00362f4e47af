// The framework's screens in the whole game, driven through slingward-sim as a player would:
// the options screen's values and every way of closing it, the pause screen's icons, quit,
// resume and options, the credits roll's timing, and a name typed on the keyboard.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {

constexpr int kEnter = 13, kEscape = 27, kShift = 16;
constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

bool Played(const std::vector<int64_t>& sounds, int sound) {
  return std::find(sounds.begin(), sounds.end(), sound) != sounds.end();
}

class SimScreensTest : public SimScriptTest {
 protected:
  // The menu's entries: 0 Start Game, 1 Name, 2 Options, 3 Credits, 4 Quit.
  static std::string OpenFromMenu(int& u, int entry) {
    std::vector<int> keys(static_cast<size_t>(entry), kDown);
    keys.push_back(kEnter);
    return Taps(u, keys);
  }
  // A Normal game, paused with Escape.
  static std::string PausedGame(int& u) {
    std::string script = Taps(u, {kEnter, kEnter});
    u += 30;
    return script + Taps(u, {kEscape});
  }
};

// [SECTION] Options

TEST_F(SimScreensTest, OptionValuesClampAndConfirmJumpsBetweenTheEnds) {
  const struct {
    const char* name;
    int row;  // 1 full screen, 2 SFX, 3 music, 4 and 5 stick inversion, 6 screenshot, 7 rate
    std::vector<int> keys;
    const char* field;
    int value;
  } cases[] = {
      {"right stops at 10", 2, {kRight, kRight, kRight, kRight, kRight}, "sfx_volume", 10},
      {"left stops at 0", 3, std::vector<int>(9, kLeft), "music_volume", 0},
      {"confirm goes to 0", 2, {kEnter}, "sfx_volume", 0},
      {"confirm again goes to 10", 2, {kEnter, kEnter}, "sfx_volume", 10},
      {"a switch flips", 4, {kEnter}, "invert_left", 0},
      {"and clamps", 5, {kRight, kRight}, "invert_right", 1},
      {"screenshot mode takes its value", 6, {kEnter}, "screenshot_mode", 1},
      {"so does the frame rate", 7, {kRight}, "framerate", 1},
      {"the full-screen row changes the window", 1, {kEnter}, "fullscreen", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int u = kMenuUp;
    std::string script = OpenFromMenu(u, 2);
    script += Taps(u, std::vector<int>(static_cast<size_t>(c.row), kDown));
    script += Taps(u, c.keys);
    const std::vector<SimJsonObject> dump = Play(script, u + 10);
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(Field(dump.back(), "overlay"), 1);
    EXPECT_EQ(Field(dump.back(), "options_row"), c.row);
    EXPECT_EQ(Field(dump.back(), c.field), c.value);
  }
}

TEST_F(SimScreensTest, EveryWayOfClosingTheOptionsSavesOnce) {
  // 640 x 480 pixels show 800 x 600 units: "Back" rests at about y = 125 units, 100 pixels.
  const struct {
    const char* name;
    std::vector<int> keys;
    std::vector<int> clicks;  // updates after the keys, each a click on "Back"
    int closedAt;             // index into clicks (or -1: the keys close it)
  } cases[] = {
      {"Back confirmed", {kEnter}, {}, -1},
      {"Escape", {kEscape}, {}, -1},
      {"button 3", {kShift}, {}, -1},
      {"Back touched twice", {kDown}, {60, 80}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int u = kMenuUp;
    std::string script = OpenFromMenu(u, 2);
    const int opened = u;
    u += 60;  // the rows slide in
    script += Taps(u, c.keys);
    std::vector<int> clickAt;
    for (const int after : c.clicks) {
      clickAt.push_back(u + after);
      script += Click(u + after, 320, 100);
    }
    const int updates = (clickAt.empty() ? u : clickAt.back()) + 20;
    const std::vector<SimJsonObject> dump = Play(script, updates);
    ASSERT_EQ(dump.size(), size_t(updates));
    EXPECT_EQ(Field(dump[opened], "overlay"), 1);
    EXPECT_EQ(Field(dump.back(), "overlay"), 0);
    EXPECT_EQ(Field(dump.back(), "saves"), 1);
    const int closed = FirstWhere(dump, "overlay", 0, opened);
    EXPECT_TRUE(Played(Sounds(dump[closed]), 99));
    if (c.closedAt > 0) {
      // The first touch only picked "Back".
      EXPECT_EQ(Field(dump[clickAt[0] + 4], "overlay"), 1);
      EXPECT_EQ(Field(dump[clickAt[0] + 4], "options_row"), 0);
      EXPECT_GE(closed, clickAt[size_t(c.closedAt)]);
    }
  }
}

TEST_F(SimScreensTest, AFlungListComesBackBeforeItLeavesTheScreen) {
  int u = kMenuUp;
  std::string script = OpenFromMenu(u, 2);
  u += 60;
  // A drag upward, 60 pixels an update for six updates, then let go.
  // Pressed beside the rows, so the press picks none of them.
  script += std::to_string(u) + " mouse down 1 80 400\n";
  for (int k = 1; k <= 6; ++k) {
    script += std::to_string(u + k) + " mouse move 80 " + std::to_string(400 - 60 * k) + "\n";
  }
  script += std::to_string(u + 7) + " mouse up 1 80 40\n";
  const std::vector<SimJsonObject> dump = Play(script, u + 400);
  int lowest = 1 << 30;
  for (const SimJsonObject& o : dump) lowest = std::min(lowest, Field(o, "options_scroll"));
  // The last row's end: the list position + 116 (the full-screen row) + 812.
  EXPECT_LT(lowest + 928, 300) << "the fling did not carry the list up";
  EXPECT_GE(Field(dump.back(), "options_scroll") + 928, 300);
  EXPECT_EQ(Field(dump.back(), "overlay"), 1);
}

// [SECTION] Pause

TEST_F(SimScreensTest, PauseIconsActAndDoNotWrap) {
  const struct {
    const char* name;
    std::vector<int> keys;
    int row, paused, overlay, reason, music;
  } cases[] = {
      {"up past quit", {kUp, kUp, kUp}, 0, 1, 0, 0, 2},
      {"down past options", {kDown, kDown, kDown, kDown}, 2, 1, 0, 0, 2},
      {"resume brings the tune back", {kEnter}, 1, 0, 0, 0, 1},
      {"quit ends with reason 2", {kUp, kEnter}, 0, 0, 0, 2, 2},
      {"options over the pause", {kDown, kEnter}, 2, 1, 1, 0, 2},
      {"and back to the pause", {kDown, kEnter, kEscape}, 2, 1, 0, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int u = kMenuUp;
    std::string script = PausedGame(u);
    const int paused = u;
    u += 20;
    script += Taps(u, c.keys);
    const std::vector<SimJsonObject> dump = Play(script, u + 4);
    ASSERT_FALSE(dump.empty());
    const SimJsonObject& last = dump.back();
    EXPECT_EQ(Field(dump[paused], "paused"), 1);
    EXPECT_EQ(Field(dump[paused], "music"), 2);
    EXPECT_EQ(Field(last, "mode"), 10);
    EXPECT_EQ(Field(last, "pause_row"), c.row);
    EXPECT_EQ(Field(last, "paused"), c.paused);
    EXPECT_EQ(Field(last, "overlay"), c.overlay);
    EXPECT_EQ(Field(last, "reason"), c.reason);
    EXPECT_EQ(Field(last, "music"), c.music);
    EXPECT_EQ(Field(last, "end") > 0, c.reason == 2);
  }
}

TEST_F(SimScreensTest, QuittingFromThePausePlaysOnBehindTheBanner) {
  int u = kMenuUp;
  std::string script = PausedGame(u);
  u += 20;
  script += Taps(u, {kUp, kEnter});
  const std::vector<SimJsonObject> dump = Play(script, u + 120);
  // The quit starts the countdown, and the banner's first step runs in the same update.
  const int quit = FirstWhere(dump, "reason", 2);
  ASSERT_GT(quit, 0);
  const int handOver = quit + 90 - Field(dump[quit], "end");
  // The game runs on, unpaused, until the banner hands over to the menu at 90.
  for (int k = quit; k < handOver; ++k) {
    EXPECT_EQ(Field(dump[k], "mode"), 10) << k;
    EXPECT_EQ(Field(dump[k], "paused"), 0) << k;
  }
  EXPECT_EQ(Field(dump[handOver], "mode"), 1);
  EXPECT_EQ(Field(dump[handOver + 1], "mode"), 0);
}

TEST_F(SimScreensTest, TheIconColumnSlidesAwayWhenIdleAndBackOnATouch) {
  int u = kMenuUp;
  std::string script = PausedGame(u);
  const int paused = u - 6 + 1;  // the update after the Escape tap's press
  const int touch = paused + 700;
  // A touch on the toy, away from the icons.
  script += std::to_string(touch) + " mouse down 1 320 240\n" + std::to_string(touch + 2) +
            " mouse up 1 320 240\n";
  const std::vector<SimJsonObject> dump = Play(script, touch + 20);
  ASSERT_EQ(Field(dump[paused], "paused"), 1);
  EXPECT_EQ(Field(dump[paused + 20], "pause_icons"), 64);
  EXPECT_EQ(Field(dump[paused + 575], "pause_icons"), 64);
  EXPECT_LT(Field(dump[paused + 600], "pause_icons"), 64);
  EXPECT_EQ(Field(dump[touch - 1], "pause_icons"), -64);
  EXPECT_GT(Field(dump[touch + 10], "pause_icons"), -64);
}

// [SECTION] Credits

TEST_F(SimScreensTest, TheCreditsAdvanceLoopAndContinueWhereTheyWere) {
  int u = kMenuUp;
  std::string script = OpenFromMenu(u, 3);
  const int opened = u - 6;  // the update Enter was pressed in
  // Slow for 1000 updates, then a direction held for 1000, then closed and opened again.
  const int fastFrom = opened + 1000, fastTo = fastFrom + 1000;
  script += std::to_string(fastFrom) + " key down 39\n" + std::to_string(fastTo) + " key up 39\n";
  int v = fastTo + 10;
  script += Taps(v, {kEnter});
  const int closed = v;
  v += 30;
  script += Taps(v, {kEnter});
  const std::vector<SimJsonObject> dump = Play(script, v + 10);
  ASSERT_EQ(FirstWhere(dump, "overlay", 2), opened);

  std::vector<int> changes;
  int highest = 0;
  for (int k = opened + 1; k < fastTo; ++k) {
    const int credit = Field(dump[k], "credit");
    highest = std::max(highest, credit);
    // Counted in updates of the roll: the update it opened in is the first.
    if (credit != Field(dump[k - 1], "credit")) changes.push_back(k - opened + 1);
  }
  ASSERT_GE(changes.size(), 4u);
  // The first entry shows for 270 updates, the next ones for 360 each ...
  EXPECT_EQ(changes[0], 271);
  EXPECT_EQ(changes[1], 631);
  EXPECT_EQ(changes[2], 991);
  // ... or 72 with a direction held; fourteen entries are 70 lines, the last one empty.
  for (size_t i = 4; i < changes.size(); ++i) EXPECT_EQ(changes[i] - changes[i - 1], 72) << i;
  EXPECT_EQ(highest, 60);
  EXPECT_GT(changes.size(), 13u) << "the roll never looped";

  // Closed and opened again, the roll goes on from where it was.
  EXPECT_EQ(Field(dump[closed + 2], "overlay"), 0);
  const SimJsonObject& before = dump[closed - 1];
  const SimJsonObject& again = dump[FirstWhere(dump, "overlay", 2, closed + 2)];
  EXPECT_EQ(Field(again, "credit"), Field(before, "credit"));
  EXPECT_LE(Field(again, "credit_turn") - Field(before, "credit_turn"), 2);
}

TEST_F(SimScreensTest, TheClickThatOpensTheCreditsDoesNotCloseThem) {
  // "Credits" is at y = 520 units, 416 pixels: one click picks it, the next opens the roll.
  const std::string script = Click(kMenuUp, 176, 416) + Click(kMenuUp + 10, 176, 416);
  const std::vector<SimJsonObject> dump = Play(script, kMenuUp + 60);
  EXPECT_EQ(Field(dump.back(), "overlay"), 2);
}

// [SECTION] Name entry

TEST_F(SimScreensTest, ANameCanBeTypedAndEnterFinishesIt) {
  int u = kMenuUp;
  // Opened with the space bar: its character is not typed into the name.
  std::string script = Taps(u, {kDown});
  script += Typed(u, ' ');
  const int opened = u;
  u += 10;
  // Letters that are also controls (s down, v finish, x erase, a left) only type.
  for (const char c : std::string("Vsx a!")) script += Typed(u, c);
  const int typed = u - 1;
  // Backspace: the window reports its character with the key.
  script += std::to_string(u) + " key down 8\n" + std::to_string(u + 2) + " key up 8\n";
  u += 6;
  const int erased = u;
  // Enter finishes without moving the cursor, and stays inert on the menu while it is held.
  script += std::to_string(u) + " key down 13\n" + std::to_string(u + 30) + " key up 13\n";
  const int finished = u;
  u += 40;
  script += Tap(u, kEnter);  // a new press opens the name entry again
  const std::vector<SimJsonObject> dump = Play(script, u + 10);
  auto name = [&dump](int at) {
    std::string text;
    for (const int64_t c : dump[at].at("name").ints) text += char(c);
    return text;
  };
  EXPECT_EQ(Field(dump[opened], "overlay"), 3);
  EXPECT_EQ(name(opened), "Name         ");
  EXPECT_EQ(name(typed), "Vsx a!       ");
  EXPECT_EQ(Field(dump[typed], "overlay"), 3);
  EXPECT_EQ(Field(dump[typed], "name_box"), 6);
  EXPECT_EQ(name(erased), "Vsx a        ");
  EXPECT_EQ(Field(dump[erased], "name_box"), 5);
  EXPECT_EQ(Field(dump[finished], "overlay"), 0);
  EXPECT_EQ(Field(dump[finished], "name_box"), 5);
  EXPECT_EQ(Field(dump[finished], "saves"), 1);
  for (int k = finished; k < finished + 30; ++k) EXPECT_EQ(Field(dump[k], "overlay"), 0) << k;
  EXPECT_EQ(Field(dump.back(), "overlay"), 3);
  EXPECT_EQ(name(int(dump.size()) - 1), "Vsx a        ");
}

TEST_F(SimScreensTest, AnEnterPressedAndReleasedBetweenTwoUpdatesFinishes) {
  // A quick tap on a busy machine: the key goes down and up again before the next update.
  // It finishes as a held Enter does, and does not advance the cursor (box 3 to box 4, with
  // the "e" copied into the empty box).
  int u = kMenuUp;
  std::string script = OpenFromMenu(u, 1);
  u += 10;
  script += Taps(u, {kRight, kRight, kRight});
  u += 10;
  script += std::to_string(u) + " key down 13\n" + std::to_string(u) + " key up 13\n";
  const int tapped = u;
  const std::vector<SimJsonObject> dump = Play(script, u + 10);
  ASSERT_GT(int(dump.size()), tapped);
  std::string name;
  for (const int64_t c : dump[tapped].at("name").ints) name += char(c);
  EXPECT_EQ(Field(dump[tapped - 1], "overlay"), 3);
  EXPECT_EQ(Field(dump[tapped - 1], "name_box"), 3);
  EXPECT_EQ(Field(dump[tapped], "overlay"), 0);
  EXPECT_EQ(Field(dump[tapped], "name_box"), 3);
  EXPECT_EQ(name, "Name         ");
  EXPECT_EQ(Field(dump[tapped], "saves"), 1);
  EXPECT_TRUE(Played(Sounds(dump[tapped]), 99));
  EXPECT_FALSE(Played(Sounds(dump[tapped]), 98));
}

}  // namespace
