// The first game's hint of the controls in the real game on the headless host: what it says
// for the device last used, when it fades, that screenshot mode and a finished game keep it
// away, and that it makes no objects. Whether it changes play is tested through slingward-sim
// (tests/sim/play_test.cpp).
#include <algorithm>
#include <string>
#include <vector>

#include "game/hint.h"
#include "tests/game/play_fixture.h"

namespace {

constexpr int kKeyLeft = 37, kKeySpace = 32;

class HintTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    ASSERT_EQ(kx_kova_KOVA_Set[kSetGamesPlayed], 0) << "a fresh state: no finished game";
  }

  // A game of Normal with nothing on the rim, so that only the hint lies near the bottom.
  void QuietGame() {
    StartGame(2);
    ClearCreatures();
    Plr(kCreatureLimit) = 0;
  }

  static const float* Published(int e) { return &kx_kova_KOVA_Buffer[e * kEntryFloats]; }

  // The hint's band: a rectangle across the screen, 100 to 16 units above its bottom. Its
  // alpha, or -1 when the published list has none.
  static float BandAlpha() {
    for (int e = 0; e < kx_kova_Bufferup; ++e) {
      const float* p = Published(e);
      if (p[kEntryKind] == float(kKindRect) && p[kEntryParam] == 0 &&
          p[kEntryParam + 1] == kx_kova_jscrh - 100 && p[kEntryParam + 2] == kx_kova_jscrw) {
        return p[kEntryAlpha];
      }
    }
    return -1;
  }

  // What the published list shows on a row of the hint (76 or 40 units above the bottom), left
  // to right: characters (spaces are not drawn), and the font's icons as "<frame>".
  static std::string Row(int above) {
    std::vector<std::pair<float, int>> glyphs;
    for (int e = 0; e < kx_kova_Bufferup; ++e) {
      const float* p = Published(e);
      if (p[kEntryKind] == float(kKindImage) && p[kEntrySlot] == kx_kova_KOVA_Font &&
          p[kEntryParam + 1] == kx_kova_jscrh - above) {
        glyphs.emplace_back(p[kEntryParam], static_cast<int>(p[kEntryParam + 2]));
      }
    }
    std::sort(glyphs.begin(), glyphs.end());
    std::string text;
    for (const auto& [x, frame] : glyphs) {
      text += frame < 95 ? std::string(1, char(frame + 32)) : "<" + std::to_string(frame) + ">";
    }
    return text;
  }
};

TEST_F(HintTest, TheFirstGameShowsTheControlsOfTheDeviceLastUsed) {
  const struct {
    const char* device;
    int how;  // 0 a key, 1 a joypad button, 2 the mouse
    const char* turn;
    const char* fire;
  } cases[] = {
      {"keyboard", 0, "Left/Rightturnthebarrel", "Spacefire"},
      {"joypad", 1, "Leftstickor<107><108>turnthebarrel", "<96>fire"},
      {"mouse", 2, "Holdanddragturnthebarrel", "Spacefire"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    kx_kova_Goto(kModeMenu, -1);
    Step();
    // Used on the menu: a key, a pad's button (as the window's host reports one), a click.
    if (c.how == 0) {
      Tap(kKeyLeft);
    } else if (c.how == 1) {
      kx_input_device->p_KeyEvent(kEventKeyDown, PadKey(0, kPadButton6));
      Step();
      kx_input_device->p_KeyEvent(kEventKeyUp, PadKey(0, kPadButton6));
    } else {
      game->Queue(game->Steps(), {kScriptMouseDown, 0, 5, 5});
      game->Queue(game->Steps(), {kScriptMouseUp, 0, 5, 5});
      Step();
    }
    QuietGame();
    Step(30);
    EXPECT_EQ(Row(76), c.turn);
    EXPECT_EQ(Row(40), c.fire);
    EXPECT_GT(BandAlpha(), 0.5f);
  }
}

TEST_F(HintTest, ItFadesOutAfterFourSecondsOrSoonAfterTheFirstShot) {
  // Left alone: fully there from the tenth update to the 180th, gone after the 240th.
  QuietGame();
  std::vector<float> alpha;
  for (int u = 0; u < 250; ++u) {
    Step();
    alpha.push_back(BandAlpha());
  }
  EXPECT_GT(alpha[0], 0);
  EXPECT_LT(alpha[0], alpha[9]);
  EXPECT_FLOAT_EQ(alpha[100], alpha[9]);
  EXPECT_FLOAT_EQ(alpha[179], alpha[9]);
  EXPECT_LT(alpha[200], alpha[179]);
  EXPECT_GT(alpha[238], 0);
  for (int u = 239; u < 250; ++u) EXPECT_EQ(alpha[u], -1) << u;
  EXPECT_EQ(GameHintLeft(), 0);

  // The first shot: gone 20 updates later, fading all the way.
  kx_kova_Goto(kModeLeaving, -1);
  Step();
  kx_kova_KOVA_Set[kSetGamesPlayed] = 0;  // the game just left is not counted here
  QuietGame();
  Step(30);
  const float before = BandAlpha();
  Press(kKeySpace);
  Step();
  Release(kKeySpace);
  ASSERT_EQ(ShellsInFlight(), 1);
  float last = before;
  for (int u = 1; u < 20; ++u) {
    const float now = BandAlpha();
    EXPECT_LT(now, last) << u;
    EXPECT_GT(now, 0) << u;
    last = now;
    Step();
  }
  EXPECT_EQ(BandAlpha(), -1);
  EXPECT_EQ(GameHintLeft(), 0);
}

TEST_F(HintTest, NeitherInScreenshotModeNorAfterAFinishedGame) {
  kx_kova_KOVA_ScreenshotMode = 1;
  QuietGame();
  Step(30);
  EXPECT_EQ(BandAlpha(), -1);
  EXPECT_EQ(Row(76), "");
  EXPECT_GT(GameHintLeft(), 0);  // it runs its course unseen

  kx_kova_KOVA_ScreenshotMode = 0;
  kx_kova_Goto(kModeLeaving, -1);
  Step();  // the game is filed: one finished game
  ASSERT_EQ(kx_kova_KOVA_Set[kSetGamesPlayed], 1);
  QuietGame();
  Step(30);
  EXPECT_EQ(BandAlpha(), -1);
  EXPECT_EQ(GameHintLeft(), 0);
}

TEST_F(HintTest, UpdatesWithTheHintMakeNoNewObjects) {
  QuietGame();
  Step(2);
  const int64_t before = gc_new_bytes;
  Step(30);
  EXPECT_GT(BandAlpha(), 0);
  EXPECT_EQ(gc_new_bytes, before);
}

}  // namespace
