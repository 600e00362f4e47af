// The game's flow on the headless host and the framework helpers it leans on: the turn
// toward a cyclic value, random numbers, the end countdown and its banner, pausing, filing a
// finished game into its board, options and switches.
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "tests/game/play_fixture.h"

namespace {

// Each case gives the signed turn from one value to another on the cycle lo..hi, as the game's
// function returns it. The cases show that lo and hi are the same point (0 to 359 gives 0) and
// that a difference of 180 becomes -179. Reversed bounds, NaN and infinity all give 0.
TEST(WhichWayDoIGo, SignedTurnOnACyclicRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float from, to;
    int lo, hi;
    int turn;
  } cases[] = {
      {0, 2, 0, 359, 2},        {0, 358, 0, 359, -1},   {2, 0, 0, 359, -1},
      {0, 359, 0, 359, 0},      {10, 189, 0, 359, 179}, {10, 190, 0, 359, -179},
      {350, 10, 0, 359, 20},    {-10, 10, 0, 359, 20},  {725, 0, 0, 359, -4},
      {5.5f, 0, 0, 359, -4},    {0, 6.9f, 0, 359, 6},   {123, 123, 0, 359, 0},
      {3, 8, 1, 10, -3},        {0, 5, 10, 1, 0},       {nan, 5, 0, 359, 0},
      {0, INFINITY, 0, 359, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.from << " -> " << c.to << " on " << c.lo << ".." << c.hi);
    EXPECT_EQ(kx_kova_WhichWayDoIGo(c.from, c.to, c.lo, c.hi), c.turn);
  }
}

// The draws are checked against a linear congruential generator started at 1234. Each step is s =
// s * 1664525 + 1013904223, and the draw is lo + (s >> 8) / 2^24 * (hi - lo).
TEST(Random, DrawsFollowTheGeneratorAndRandCoversItsBounds) {
  kx_random_Init();
  uint32_t s = 1234;
  for (int i = 0; i < 3; ++i) {
    s = s * 1664525u + 1013904223u;
    EXPECT_EQ(kx_random_Rnd(10, 20), 10 + float(s >> 8) / 16777216.0f * 10) << i;
  }
  // SeedRnd stores its seed, and the generator's state then equals 77 advanced by 21 steps of the
  // same formula.
  kx_kova_SeedRnd(77);
  EXPECT_EQ(kx_kova_KOVA_Seed, 77);
  s = 77;
  for (int i = 0; i < 21; ++i) s = s * 1664525u + 1013904223u;
  EXPECT_EQ(kx_random_Seed, s);

  // The ranges are a pair of neighbours, a single value, one crossing zero and a wide span. The
  // wide span checks that 20000 draws reach every integer in it.
  const struct { float lo, hi; } ranges[] = {{1, 2}, {5, 5}, {-3, 3}, {3, 4}, {0, 99}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(::testing::Message() << r.lo << ".." << r.hi);
    std::set<int> seen;
    int low = 0;
    for (int i = 0; i < 20000; ++i) {
      const int v = kx_kova_Rand(r.lo, r.hi);
      ASSERT_GE(v, r.lo);
      ASSERT_LE(v, r.hi);
      seen.insert(v);
      low += v == r.lo;
    }
    // The draws hit each integer from lo to hi inclusive, both ends included.
    EXPECT_EQ(seen.size(), size_t(r.hi - r.lo + 1));
    if (r.hi == r.lo + 1) {
      EXPECT_NEAR(low / 20000.0, 0.5, 0.02);  // 0.99, not 1: nearly even
    }
  }
  // A NaN bound gives 0, and bounds beyond int's range give INT32_MAX.
  EXPECT_EQ(kx_kova_Rand(NAN, 3), 0);
  EXPECT_EQ(kx_kova_Rand(3e9f, 4e9f), INT32_MAX);
}

// SetSet writes an option and returns it, and kReadOnly only reads it. Indexes 250 and -1 return
// 0, and slot 250 is left unwritten.
TEST(GameOptions, SetSetDefaultsAndSwitches) {
  kx_kova_Init();
  EXPECT_EQ(kx_kova_SetSet(30, 12), 12);
  EXPECT_EQ(kx_kova_SetSet(30, kReadOnly), 12);
  EXPECT_EQ(kx_kova_SetSet(250, 5), 0);
  EXPECT_EQ(kx_kova_SetSet(-1, 5), 0);
  EXPECT_EQ(kx_kova_KOVA_Set[250], 0);

  const struct {
    int ouya;
    int invertRight, overscan;
  } cases[] = {{0, 1, 0}, {1, 0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ouya);
    // Both flags are reset before each case, so what the checks see comes from SetOUYA and
    // SetDefaults alone.
    kx_kova_HasQuit = 0;
    kx_kova_KOVA_AllowMouseControl = 1;
    // With the flag on, SetDefaults gives an overscan of 5 and no inverted right stick. It also
    // sets HasQuit to 1 and turns mouse control off.
    kx_kova_SetOUYA(c.ouya);
    kx_kova_SetDefaults();
    EXPECT_EQ(kx_kova_KOVA_Set[kSetMusicVolume], 7);
    EXPECT_EQ(kx_kova_KOVA_Set[kSetEffectsVolume], 7);
    EXPECT_EQ(kx_kova_KOVA_Set[kSetInvertLeftY], 1);
    EXPECT_EQ(kx_kova_KOVA_Set[kSetInvertRightY], c.invertRight);
    EXPECT_EQ(kx_kova_KOVA_Set[kSetOverscan], c.overscan);
    EXPECT_EQ(kx_kova_HasQuit, c.ouya);
    EXPECT_EQ(kx_kova_KOVA_AllowMouseControl, 1 - c.ouya);
  }
}

// Each player has a block of 100 slots in plr, starting at (player - 1) * 100. Player 1's award
// lands at plr[50] and player 7's at plr[650], and slot 52 in each becomes 1.
TEST(Gimme, AddsToThePlayersBlockAndFloatsTheNumber) {
  kx_kova_Init();
  kx_kova_Gimme(30, 100, 200, 1);
  kx_kova_Gimme(5, kReadOnly, 0, 7);
  kx_kova_Gimme(5, kReadOnly, 0, 8);  // no such player
  EXPECT_EQ(kx_kova_plr[50], 30);
  EXPECT_EQ(kx_kova_plr[52], 1);
  EXPECT_EQ(kx_kova_plr[650], 5);
  EXPECT_EQ(kx_kova_plr[652], 1);
  // A particle takes 10 floats: kind 10 at offset 0, the x of 100 at offset 1, and the amount 30
  // at offset 8.
  const int k = kx_kova_KOVA_Partto;
  EXPECT_EQ(kx_kova_part[10 * k], 10);
  EXPECT_EQ(kx_kova_part[10 * k + 1], 100);
  EXPECT_EQ(kx_kova_part[10 * k + 8], 30);
  // Only one particle: the other two awards showed nothing.
  int thrown = 0;
  // The particle table holds 250 particles.
  for (int i = 0; i < 250; ++i) thrown += kx_kova_part[10 * i] != 0;
  EXPECT_EQ(thrown, 1);
}

using FlowTest = PlayTest;

// A flag of exactly 1 clears its table. Here grid is cleared through element 4999999, obj through
// 5099, and plr entirely. A flag of 0 or 2 leaves its table as it is, and the first particle's
// kind is cleared on every call.
TEST_F(FlowTest, FlushGameClearsTheTablesAskedForAndAlwaysTheParticles) {
  // Each table's last element a reset clears and the first it leaves alone.
  const struct {
    const char* name;
    Array<float>* table;
    int last, beyond;  // beyond -1: the reset clears all of it
  } tables[] = {
      {"grid", &kx_kova_grid, 4999999, 5000000},
      {"plr", &kx_kova_plr, 1023, -1},
      {"obj", &kx_kova_obj, 5099, 5100},
  };
  const struct {
    int grid, plrs, objs;
  } cases[] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grid << c.plrs << c.objs);
    for (const auto& t : tables) {
      Array<float>& a = *t.table;
      // The first and last element a reset clears are marked with 5, and the first element past
      // the cleared part with 6. The checks can then tell a full clear from an overrun.
      a[0] = a[t.last] = 5;
      if (t.beyond >= 0) a[t.beyond] = 6;
    }
    kx_kova_part[0] = 9;
    kx_kova_FlushGame(c.grid, c.plrs, c.objs);
    const int asked[] = {c.grid, c.plrs, c.objs};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(tables[k].name);
      Array<float>& a = *tables[k].table;
      // Only a flag of 1 clears, so 2 is expected to behave like 0.
      const float kept = asked[k] == 1 ? 0 : 5;
      EXPECT_EQ(a[0], kept);
      EXPECT_EQ(a[tables[k].last], kept);
      if (tables[k].beyond >= 0) {
        EXPECT_EQ(a[tables[k].beyond], 6);
      }
    }
    EXPECT_EQ(kx_kova_part[0], 0);
  }
}

TEST_F(FlowTest, CreationSetsTheGameUp) {
  EXPECT_EQ(kx_kova_KOVA_GameNum, 522);
  // The scrambler is keyed by the keyword's first letter 'K' and the game number.
  EXPECT_EQ(kx_kova_KOVA_Scramble[0], (75 + 522) % 92);
  EXPECT_EQ(kx_kova_KOVA_Scramble[1], (1 + 'r' + 522) % 92);
  EXPECT_EQ(kx_kova_KOVA_AllowName, 1);
  EXPECT_EQ(kx_kova_KOVA_MixControls, 1);
  EXPECT_EQ(kx_kova_HasQuit, 1);
  EXPECT_EQ(kx_kova_KOVA_Set[kSetMusicVolume], 7);
  EXPECT_EQ(kx_kova_MyName().ToUtf8(), "Enter Name   ");
  EXPECT_EQ(kx_kova_KOVA_Creds, 70);  // thirteen entries and the empty one
  EXPECT_EQ(kx_kova_KOVA_Cred[65].Length() + kx_kova_KOVA_Cred[69].Length(), 0);
  EXPECT_EQ(kx_kova_KOVA_UserIDA, 20260101);
}

// The end countdown is driven for up to 170 updates. The test records the update at which the
// music stops, a new sound channel is taken, the mode leaves play, and the counter returns to 0.
TEST_F(FlowTest, EndCountdownBannerAndHandOverToTheMenu) {
  StartGame(2);
  Step(5);
  Plr(kPlrScore) = 123;
  Plr(kPlrKills) = 4;
  kx_kova_EndGame(kEndCaught);
  // A second EndGame during the countdown changes neither the reason nor the counter.
  kx_kova_EndGame(kEndQuit);  // the first reason wins
  EXPECT_EQ(kx_kova_KOVA_EndReason, kEndCaught);
  int musicStoppedAt = 0, soundAt = 0, menuAt = 0, goneAt = 0;
  int channel = kx_kova_KOVA_LChan;
  for (int u = 1; u <= 170 && goneAt == 0; ++u) {
    Step();
    const int counter = kx_kova_KOVA_EndofGame;
    if (musicStoppedAt == 0 && kx_kova_KOVA_MusicPlaying == kMusicStopped) musicStoppedAt = u;
    // Only channel changes after update 50 count, so sounds from the last moments of play are
    // ignored.
    if (soundAt == 0 && kx_kova_KOVA_LChan != channel && u > 50) soundAt = u;
    channel = kx_kova_KOVA_LChan;
    if (menuAt == 0 && kx_kova_KOVA_GameMode != kModePlaying) {
      menuAt = u;
      // Play is left with the counter at 90, in Leaving mode. The menu and the filing follow one
      // update later.
      EXPECT_EQ(counter, 90);
      EXPECT_EQ(kx_kova_KOVA_GameMode, kModeLeaving);
    }
    if (counter == 0) goneAt = u;
    // The checks also require menuAt > 0, so that they do not run on update 1 while menuAt is
    // still 0.
    if (u == menuAt + 1 && menuAt > 0) {
      // The game was filed in the update after the hand-over; the menu shows behind.
      EXPECT_EQ(kx_kova_KOVA_GameMode, kModeMenu);
      // The score and kills were written to the board of game type 2 (slots 40 and 50) as its new
      // best.
      EXPECT_EQ(kx_kova_KOVA_Score[20 * 2], 123);
      EXPECT_EQ(kx_kova_KOVA_Score[20 * 2 + 10], 4);
      EXPECT_EQ(kx_kova_KOVA_LastRank, 0);
    }
  }
  // The counter is 1 when the first update begins, so update u leaves it at u + 1.
  EXPECT_EQ(musicStoppedAt, 59);
  EXPECT_EQ(soundAt, 69);
  EXPECT_EQ(menuAt, 89);
  EXPECT_EQ(goneAt, 160);
}

// The list checked is the one published during the step that brought the counter up, and that list
// was drawn with the counter one lower. Counter 31 therefore draws with g = 30, which gives h =
// -320 and a = min(0, -320) = -320.
TEST_F(FlowTest, BannerSlidesInAndStays) {
  StartGame(2);
  Step();
  kx_kova_EndGame(kEndQuit);
  // Corner of the first triangle by counter value: a = min(0, 2h + 320), h = -(40 - g) * 32.
  const struct {
    int counter;
    float left;
  } cases[] = {{2, -124 - 2176}, {31, -124 - 320}, {36, -124 - 0}, {60, -124}, {120, -124}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counter);
    while (kx_kova_KOVA_EndofGame < c.counter) Step();
    const Array<float>& list = kx_kova_KOVA_Buffer;
    bool found = false;
    for (int e = 0; e < kx_kova_Bufferup && !found; ++e) {
      const float* entry = &list[e * kEntryFloats];
      if (entry[kEntryKind] == float(kKindTriangle) && entry[kEntryRed] == 50 &&
          entry[kEntryGreen] == 50) {
        found = true;
        EXPECT_FLOAT_EQ(entry[kEntryParam], c.left);
        EXPECT_FLOAT_EQ(entry[kEntryAlpha], 0.75f);
      }
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(FlowTest, FilingAFinishedGame) {
  // Board of type 1 before, and the score filed: rank, best five, their kills, last five.
  const struct {
    float score;
    int rank;
    int best[5];
    int kills[5];
  } cases[] = {
      {700, 0, {700, 500, 400, 300, 200}, {9, 5, 4, 3, 2}},
      {500, 1, {500, 500, 400, 300, 200}, {5, 9, 4, 3, 2}},  // a tie goes below
      {400, 2, {500, 400, 400, 300, 200}, {5, 4, 9, 3, 2}},
      {250, 3, {500, 400, 300, 250, 200}, {5, 4, 3, 9, 2}},
      {150, 4, {500, 400, 300, 200, 150}, {5, 4, 3, 2, 9}},
      {100, -1, {500, 400, 300, 200, 100}, {5, 4, 3, 2, 1}},
      {99.9f, -1, {500, 400, 300, 200, 100}, {5, 4, 3, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    // Board type 1 holds the best five at slots 20..24, the last five at 25..29 and the best
    // five's kills at 30..34.
    const int board[20] = {500, 400, 300, 200, 100, 11, 12, 13, 14, 15, 5, 4, 3, 2, 1};
    for (int i = 0; i < 20; ++i) kx_kova_KOVA_Score[20 + i] = board[i];
    const int played = kx_kova_KOVA_Set[kSetGamesPlayed];
    kx_kova_KOVA_GameType = 1;
    kx_kova_KOVA_GameMode = kModeLeaving;
    Plr(kPlrScore) = c.score;
    Plr(kPlrKills) = 9;
    // Going to the menu from Leaving files the game. A score tying the lowest entry (100) would go
    // below it and so is not ranked. The last-five list shifts down with the new score, truncated
    // (99.9 becomes 99), at its head.
    app->p_GotoMenu();
    EXPECT_EQ(kx_kova_KOVA_GameMode, kModeMenu);
    EXPECT_EQ(kx_kova_KOVA_LastRank, c.rank);
    EXPECT_EQ(kx_kova_KOVA_LastPlay, 1);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(kx_kova_KOVA_Score[20 + i], c.best[i]) << i;
      EXPECT_EQ(kx_kova_KOVA_Score[30 + i], c.kills[i]) << i;
    }
    const int last[5] = {static_cast<int>(c.score), 11, 12, 13, 14};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(kx_kova_KOVA_Score[25 + i], last[i]) << i;
    // The games-played count rises even when the score is not ranked. Every latch in kdis is left
    // at 1.
    EXPECT_EQ(kx_kova_KOVA_Set[kSetGamesPlayed], played + 1);
    for (int latch = 0; latch < kLatches; ++latch) ASSERT_EQ(kx_kova_kdis[latch], 1);
  }
}

TEST_F(FlowTest, PauseTogglesOncePerPressAndFreezesPlay) {
  StartGame(2);
  Step();
  Press(kKeyEscape);
  Step();
  EXPECT_EQ(kx_kova_KOVA_Paused, 1);
  EXPECT_EQ(kx_kova_KOVA_MusicPlaying, kMusicPaused);
  const float zoomTarget = Plr(kZoomTarget);
  Plr(kZoomTarget) = 7;  // a frame of play would clamp it
  // Holding the key keeps play frozen, so the zoom target written by hand survives 20 updates.
  Step(20);              // held: no second toggle
  EXPECT_EQ(kx_kova_KOVA_Paused, 1);
  EXPECT_EQ(Plr(kZoomTarget), 7);
  Release(kKeyEscape);
  // Releasing the key does not unpause; only a new press does.
  Step(3);
  EXPECT_EQ(kx_kova_KOVA_Paused, 1);
  Plr(kZoomTarget) = zoomTarget;
  Press(kKeyEscape);
  Step();
  EXPECT_EQ(kx_kova_KOVA_Paused, 0);
  EXPECT_EQ(kx_kova_KOVA_MusicPlaying, kMusicPlaying);
  Release(kKeyEscape);
  Step();
  // The end countdown never pauses.
  kx_kova_EndGame(kEndCaught);
  // A tap during the end countdown leaves the game unpaused.
  Tap(kKeyEscape);
  EXPECT_EQ(kx_kova_KOVA_Paused, 0);
}

TEST_F(FlowTest, TouchingTheTopLeftCornerPauses) {
  StartGame(2);
  Step();
  const struct {
    float x, y;
    bool pauses;
  } cases[] = {{200, 200, false}, {20, 20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    // A press at (200, 200) leaves play running, while a press at (20, 20) pauses it.
    game->Queue(game->Steps(), {kScriptMouseDown, 0, c.x, c.y});
    Step();
    EXPECT_EQ(kx_kova_KOVA_Paused, c.pauses ? 1 : 0);
    game->Queue(game->Steps(), {kScriptMouseUp, 0, c.x, c.y});
    // The release is stepped through before the next case, so each press starts from no button
    // held.
    Step(2);
  }
}

}  // namespace
