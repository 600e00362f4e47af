// The whole game driven through slingward-sim as a player would drive it: a difficulty picked
// on the main menu with keys and with the pointer, the lists' wrap rules, "Quit", and what a
// game sounds like from the menu to the end banner.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"
#include "tests/support/save_record.h"

namespace {

constexpr int kEnter = 13, kUp = 38, kDown = 40, kSpace = 32;
constexpr int kFramesPerUpdate = 735;

using SimPlayTest = SimScriptTest;

bool SameValue(const SimJsonValue& a, const SimJsonValue& b) {
  return a.type == b.type && a.number == b.number && a.boolean == b.boolean && a.ints == b.ints;
}

TEST_F(SimPlayTest, TheFirstGamesHintChangesNothingButWhatIsDrawn) {
  // The same record twice: once with no finished game, so that the game shows the hint of
  // the controls, and once with one. A game of Normal with the barrel swung and shells fired
  // from a second in, and again once the hint has gone.
  int u = kMenuUp;
  std::string script = Taps(u, {kEnter, kEnter});
  const int start = u;
  script +=
      std::to_string(start + 20) + " key down 37\n" + std::to_string(start + 50) + " key up 37\n";
  for (int t = start + 60; t < start + 400; t += 25) script += Tap(t, kSpace);
  const int updates = start + 420;
  std::vector<SimJsonObject> dumps[2];
  for (const int plays : {0, 1}) {
    SCOPED_TRACE(plays);
    SaveRecordModel m;
    for (const auto& [slot, value] : {std::pair{0, 7}, {1, 7}, {6, 522}, {11, 1}, {12, 1}}) {
      m.options[size_t(slot)] = value;
    }
    m.options[5] = plays;
    const char* name = "Name";
    for (int j = 0; j < 4; ++j) m.name[size_t(j)] = name[j] - 32;
    m.id_a = 20260101;
    m.id_b = 120000123;
    std::ofstream(Path(".tandemstate"), std::ios::binary | std::ios::trunc) << m.Text();
    dumps[plays] = Play(script, updates);
    ASSERT_EQ(int(dumps[plays].size()), updates);
  }
  int more = 0;  // updates whose list the hint made longer
  for (int k = 0; k < updates; ++k) {
    SCOPED_TRACE("update " + std::to_string(k));
    const SimJsonObject &hinted = dumps[0][size_t(k)], &plain = dumps[1][size_t(k)];
    ASSERT_EQ(hinted.size(), plain.size());
    for (const auto& [key, value] : hinted) {
      if (key == "entries" || key == "plays") continue;
      EXPECT_TRUE(SameValue(value, plain.at(key))) << key;
    }
    const int extra = Field(hinted, "entries") - Field(plain, "entries");
    EXPECT_GE(extra, 0);
    more += extra > 0;
    // Once the first shell has flown for 20 updates the hint is gone.
    if (k > start + 60 + 25) {
      EXPECT_EQ(extra, 0);
    }
  }
  EXPECT_GE(more, 50);
  EXPECT_EQ(Field(dumps[0].front(), "plays"), 0);
  EXPECT_EQ(Field(dumps[1].front(), "plays"), 1);
  EXPECT_GT(Field(dumps[0].back(), "shells") + Field(dumps[0].back(), "kills"), 0);
}

TEST_F(SimPlayTest, PickingADifficultyFromTheMenuWithKeys) {
  // After Start Game the cursor is on Normal; the difficulty list wraps, the entry list not.
  const struct {
    const char* name;
    std::vector<int> keys;  // after Start Game, before the final Enter
    int type;
  } cases[] = {
      {"Normal", {}, 2},
      {"Easy", {kUp}, 1},
      {"Hard", {kDown}, 3},
      {"up twice wraps to Hard", {kUp, kUp}, 3},
      {"down twice wraps to Easy", {kDown, kDown}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An Up first: the entry list stays on Start Game instead of wrapping to Quit.
    std::string script = Tap(kMenuUp, kUp) + Tap(kMenuUp + 6, kEnter);
    int u = kMenuUp + 12;
    for (const int key : c.keys) {
      script += Tap(u, key);
      u += 6;
    }
    script += Tap(u, kEnter);
    const std::vector<SimJsonObject> dump = Play(script, u + 20);
    const int playing = FirstWhere(dump, "mode", 10);
    ASSERT_GE(playing, u);
    EXPECT_EQ(Field(dump[playing], "type"), c.type);
    EXPECT_EQ(FirstWhere(dump, "mode", 11), playing - 1);  // the one-update start
    EXPECT_EQ(Field(dump.back(), "music"), 1);
    EXPECT_GE(Field(dump.back(), "creatures"), 1);
    // Each menu move clicked (98) and each confirm chimed (99).
    int moves = 0, confirms = 0;
    for (const SimJsonObject& o : dump) {
      for (const int64_t s : Sounds(o)) {
        moves += s == 98;
        confirms += s == 99;
      }
    }
    EXPECT_EQ(moves, static_cast<int>(c.keys.size()));
    EXPECT_EQ(confirms, 2);
  }
}

TEST_F(SimPlayTest, PickingADifficultyWithThePointer) {
  // 640 x 480 shows 800 x 600 units at 0.8 pixels each. Start Game is at (200, 400) units and
  // already selected, so one click opens the difficulty list; Hard at (320, 552) units takes
  // a click to select and another to choose.
  const std::string script =
      Click(kMenuUp, 176, 320) + Click(kMenuUp + 10, 272, 442) + Click(kMenuUp + 20, 272, 442);
  const std::vector<SimJsonObject> dump = Play(script, kMenuUp + 40);
  const int playing = FirstWhere(dump, "mode", 10);
  ASSERT_GT(playing, kMenuUp + 20);
  EXPECT_EQ(Field(dump[playing], "type"), 3);
}

TEST_F(SimPlayTest, QuitEndsTheProgramWithStatusZero) {
  // Down four times from Start Game reaches Quit; a fifth Down stays there.
  std::string script;
  for (int i = 0; i < 5; ++i) script += Tap(kMenuUp + 6 * i, kDown);
  script += Tap(kMenuUp + 40, kEnter);
  const std::vector<SimJsonObject> dump = Play(script, kMenuUp + 100);
  EXPECT_EQ(dump.size(), size_t(kMenuUp + 40));  // the update with Enter never finished
}

// The mix of one update: its 735 stereo frames as 16-bit samples.
std::vector<int16_t> UpdateSamples(const std::string& bytes, int u) {
  const size_t header = 44, size = kFramesPerUpdate * 4;
  std::vector<int16_t> samples(kFramesPerUpdate * 2);
  if (header + (u + 1) * size > bytes.size()) return {};
  std::copy_n(bytes.data() + header + u * size, size, reinterpret_cast<char*>(samples.data()));
  return samples;
}
double Rms(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (const int16_t s : samples) sum += double(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}
// The mixer's silence carries rounding noise of one step at most.
bool Silent(const std::vector<int16_t>& samples) {
  return !samples.empty() &&
         std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s >= -1 && s <= 1; });
}

TEST_F(SimPlayTest, WhatAGameSoundsLike) {
  // Normal, three shots early on, then nothing until a creature reaches the cannon.
  std::string script = Tap(kMenuUp, kEnter) + Tap(kMenuUp + 10, kEnter);
  const int firstShot = kMenuUp + 60;
  for (int i = 0; i < 3; ++i) script += Tap(firstShot + 20 * i, kSpace);
  const int updates = 3000;
  const std::vector<SimJsonObject> dump = Play(script, updates, Path("game.wav"));
  const std::string sound = ReadFileBytes(Path("game.wav"));
  ASSERT_EQ(sound.size(), 44u + size_t(updates) * kFramesPerUpdate * 4);
  const int playing = FirstWhere(dump, "mode", 10);
  ASSERT_GT(playing, 0);

  // Loading and the menu are silent apart from the jingle (96) and the menu's clicks (98, 99):
  // an update is silent once the last of them has had time to end (1.5 s, 0.06 s and 0.45 s,
  // played at up to 1.3 times slower).
  int quietFrom = 0;
  for (int u = 0; u < playing - 1; ++u) {
    for (const int64_t s : Sounds(dump[u])) {
      quietFrom = std::max(quietFrom, u + (s == 96 ? 92 : s == 99 ? 40 : 6));
    }
    if (u >= quietFrom) {
      EXPECT_TRUE(Silent(UpdateSamples(sound, u))) << "update " << u;
    }
  }
  EXPECT_GT(Rms(UpdateSamples(sound, kMenuUp + 1)), 50);  // the click of Start Game

  // The music is heard from the start of the game: every half second has sound.
  for (int u = playing; u < playing + 600; u += 30) {
    double loudest = 0;
    for (int k = 0; k < 30; ++k) loudest = std::max(loudest, Rms(UpdateSamples(sound, u + k)));
    EXPECT_GT(loudest, 50) << "half second from update " << u;
  }

  // A shot's effect (1) is played in the update the fire key is pressed.
  for (int i = 0; i < 3; ++i) {
    const std::vector<int64_t> played = Sounds(dump[firstShot + 20 * i]);
    EXPECT_NE(std::find(played.begin(), played.end(), 1), played.end()) << "shot " << i;
  }

  // The end: the music has stopped 60 updates into the banner (a creature that reaches the
  // cannon stops it at once); the closing sound (96) plays at 70, and the menu is back at 90.
  // The countdown starts in the update the creature arrives, which already counts 2.
  const int arrived = FirstWhere(dump, "end", 2, playing);
  ASSERT_GT(arrived, playing) << "no creature reached the cannon in " << updates << " updates";
  const int counter0 = arrived - 2;  // update u leaves the countdown at u - counter0
  EXPECT_EQ(Field(dump[counter0 + 60], "music"), 0);
  for (int u = counter0 + 60; u < counter0 + 70; ++u) {
    EXPECT_TRUE(Silent(UpdateSamples(sound, u))) << "update " << u;
  }
  const std::vector<int64_t> closing = Sounds(dump[counter0 + 70]);
  EXPECT_NE(std::find(closing.begin(), closing.end(), 96), closing.end());
  EXPECT_GT(Rms(UpdateSamples(sound, counter0 + 71)), 50);
  EXPECT_EQ(Field(dump[counter0 + 90], "mode"), 1);
  EXPECT_EQ(Field(dump[counter0 + 91], "mode"), 0);
}

}  // namespace
