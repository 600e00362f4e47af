// The rules of play, run by the real game on the headless host: spawning by difficulty and by
// kills, shells under gravity, the hit window and its points, the cannon's three shells and
// one shot per press, expiry, arrival of a creature, and play after the end has begun.
#include <cmath>

#include "tests/game/play_fixture.h"

namespace {

using RulesTest = PlayTest;

TEST_F(RulesTest, DifficultySetsHowManyCreaturesCrawlAtOnce) {
  const struct {
    int type;
    int creatures;
  } cases[] = {{1, 1}, {2, 2}, {3, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    StartGame(c.type);
    Step(30);
    EXPECT_EQ(Creatures(), c.creatures);
    for (int k = 1; k < kRimRecords; ++k) {
      const int rec = RimRecord(k);
      if (Plr(rec + kRimState) != kRimCreature) continue;
      // They come from the far side and have crawled a little toward the cannon.
      const float away = std::fabs(std::remainder(Plr(rec + kRimAngle) - PlayerAngle(), 360.f));
      EXPECT_GT(away, 90.f);
    }
  }
}

TEST_F(RulesTest, EasyGetsASecondCreatureOnlyAfterThreeKills) {
  StartGame(1);
  Step(2);
  ASSERT_EQ(Creatures(), 1);
  for (int kill = 1; kill <= 3; ++kill) {
    SCOPED_TRACE(kill);
    int slot = 1;
    while (Plr(RimRecord(slot) + kRimState) != kRimCreature) ++slot;
    DropShell(0, Plr(RimRecord(slot) + kRimAngle));
    Step();
    EXPECT_EQ(Plr(kPlrKills), kill);
    Step(3);  // a destroyed creature's place is refilled two frames later
    EXPECT_EQ(Creatures(), kill < 3 ? 1 : 2);
  }
  EXPECT_NEAR(Plr(kCreatureLimit), 0.5f + 3 * 0.1875f, 1e-5);
  EXPECT_NEAR(Plr(kSpeedFactor), 1.24f, 1e-5);
}

TEST_F(RulesTest, ShellWithoutAimComesDownAtThePlayersAngle) {
  StartGame(2);
  Step();
  ClearCreatures();
  PlaceCreature(3, PlayerAngle() + 6);  // within the hit window, short of the cannon
  Plr(RimRecord(0) + kRimAim) = 0;
  Press(kKeySpace);
  Step();
  ASSERT_EQ(ShellsInFlight(), 1);
  const int shell = ShellRecord(0);
  float highest = 0;
  int frames = 1;
  while (Plr(shell + kShellLife) > 0 && frames < 130) {
    highest = std::max(highest, Plr(shell + kShellRadius));
    Step();
    ++frames;
  }
  EXPECT_LT(frames, 120);  // it landed rather than expired
  EXPECT_GT(highest, Plr(kPlanetRadius) + 400);
  EXPECT_FLOAT_EQ(Plr(shell + kShellAngle), PlayerAngle());
  EXPECT_EQ(Plr(kPlrKills), 1);
  EXPECT_EQ(Plr(kPlrScore), 20);  // 6 degrees anticlockwise reads as 5
}

TEST_F(RulesTest, HitWindowAndPoints) {
  // Offsets of the creature from where the shell lands; positive is anticlockwise.
  const struct {
    float offset;
    int points;  // 0: missed
  } cases[] = {{0, 70}, {7, 10}, {-7, 0}, {3, 50}, {-3, 40}, {-6.5f, 10}, {8, 0}, {358, 50}};
  StartGame(2);
  Step();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    ClearCreatures();
    const float landing = PlayerAngle() + 150;
    PlaceCreature(5, landing + c.offset);
    const float before = Plr(kPlrScore);
    DropShell(1, landing);
    Step();
    EXPECT_EQ(Plr(kPlrScore) - before, c.points);
    EXPECT_EQ(Creatures(), c.points > 0 ? 0 : 1);
    EXPECT_EQ(Plr(ShellRecord(1) + kShellLife), 0);
  }
}

TEST_F(RulesTest, OneShellLandsOnSeveralCreatures) {
  StartGame(2);
  Step();
  ClearCreatures();
  const float landing = PlayerAngle() + 180;
  PlaceCreature(1, landing);
  PlaceCreature(2, landing - 2);
  PlaceCreature(9, landing + 20);
  DropShell(2, landing);
  Step();
  EXPECT_EQ(Plr(kPlrKills), 2);
  EXPECT_EQ(Plr(kPlrScore), 70 + 50);
  EXPECT_EQ(Creatures(), 1);
  // Every kill speeds the creatures and raises the limit by the game type's share.
  EXPECT_NEAR(Plr(kSpeedFactor), 1.16f, 1e-5);
  EXPECT_NEAR(Plr(kCreatureLimit), 2 * 0.375f, 1e-5);
}

TEST_F(RulesTest, ThreeShellsAtMostAndOneShotPerPress) {
  StartGame(2);
  Step();
  Plr(RimRecord(0) + kRimAim) = 0;
  Press(kKeySpace);
  Step(10);  // held: one shot only
  EXPECT_EQ(ShellsInFlight(), 1);
  Release(kKeySpace);
  Step();
  Tap(kKeySpace);
  Tap('Z');
  EXPECT_EQ(ShellsInFlight(), 3);
  const int channel = kx_kova_KOVA_LChan;
  Tap(kKeySpace);  // all three in flight: nothing happens, not even a sound
  EXPECT_EQ(ShellsInFlight(), 3);
  EXPECT_EQ(kx_kova_KOVA_LChan, channel);
  for (int s = 0; s < kShells; ++s) {
    EXPECT_GT(Plr(ShellRecord(s) + kShellLife), 100 - s * 10) << s;
    EXPECT_FLOAT_EQ(Plr(ShellRecord(s) + kShellAngle), PlayerAngle()) << s;
  }
}

TEST_F(RulesTest, ExpiredShellScoresNothingAndItsTrailPilesUp) {
  StartGame(2);
  Step();
  ClearCreatures();
  PlaceCreature(1, PlayerAngle() + 90);
  const int shell = ShellRecord(0);
  // High above the planet, falling slowly: it runs out of frames before it lands.
  DropShell(0, PlayerAngle() + 90);
  Plr(shell + kShellLife) = 5;
  Plr(shell + kShellRadius) = 3000;
  Plr(shell + kShellRise) = 0;
  Step(5);
  EXPECT_EQ(Plr(shell + kShellLife), 0);
  Step(120);
  EXPECT_EQ(Plr(kPlrScore), 0);
  EXPECT_EQ(Creatures(), 1);
  const float newestX = app->m_trailX[kTrailNewest], newestY = app->m_trailY[kTrailNewest];
  for (int i = 1; i < kTrailNewest; ++i) {
    EXPECT_EQ(app->m_trailX[i], newestX) << i;
    EXPECT_EQ(app->m_trailY[i], newestY) << i;
  }
}

TEST_F(RulesTest, CreatureArrivesWithinTwoDegreesAnticlockwiseOnly) {
  const struct {
    float offset;
    bool arrived;
  } cases[] = {{2, true}, {-2, false}, {1, true}, {-1.5f, true}, {3, false}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    StartGame(2);
    Step();
    ClearCreatures();
    PlaceCreature(4, PlayerAngle() + c.offset);
    Step();
    // The countdown starts in the frame and counts its first update in the same one.
    EXPECT_EQ(kx_kova_KOVA_EndofGame, c.arrived ? 2 : 0);
    if (c.arrived) {
      EXPECT_EQ(kx_kova_KOVA_EndReason, kEndCaught);
      EXPECT_EQ(kx_kova_KOVA_MusicPlaying, kMusicStopped);
    }
  }
}

TEST_F(RulesTest, AfterTheEndShellsScoreSilentlyAndNothingFires) {
  StartGame(2);
  Step(90);  // the camera has settled on the planet: the debris lands on screen
  ClearCreatures();
  const float landing = PlayerAngle() + 120;
  PlaceCreature(2, landing);
  DropShell(0, landing);
  kx_kova_EndGame(kEndQuit);
  const int channel = kx_kova_KOVA_LChan;
  Press(kKeySpace);
  Step();
  EXPECT_EQ(Plr(kPlrScore), 70);
  EXPECT_EQ(ShellsInFlight(), 0);
  EXPECT_EQ(kx_kova_KOVA_LChan, channel);
  EXPECT_EQ(kx_kova_KOVA_EndReason, kEndQuit);
  // The debris still flies: 33 pieces, and the score floats up.
  int debris = 0, numbers = 0;
  for (int k = 0; k < 250; ++k) {
    debris += kx_kova_part[10 * k] == 4;
    numbers += kx_kova_part[10 * k] == 10 && kx_kova_part[10 * k + 8] == 70;
  }
  EXPECT_EQ(debris, 33);
  EXPECT_EQ(numbers, 1);
}

TEST_F(RulesTest, GameSetUp) {
  StartGame(3);
  EXPECT_EQ(Plr(RimRecord(0) + kRimState), kRimPlayer);
  const float angle = PlayerAngle();
  EXPECT_EQ(angle, std::floor(angle));
  EXPECT_GE(angle, -30);
  EXPECT_LE(angle, 30);
  EXPECT_GE(Plr(RimRecord(0) + kRimAim), -30);
  EXPECT_LT(Plr(RimRecord(0) + kRimAim), 30);
  EXPECT_GE(Plr(kGravity), 0.95f);
  EXPECT_LT(Plr(kGravity), 1.15f);
  EXPECT_EQ(Plr(kCreatureLimit), 3.5f);
  EXPECT_EQ(Plr(kPlanetRadius), 650);
  EXPECT_EQ(app->m_trailX[0], kNotGiven);
  EXPECT_EQ(app->m_trailY[400], kNotGiven);
  EXPECT_EQ(kx_kova_KOVA_MusicPlaying, kMusicPlaying);
  // The first frame eases the zoom from 0.1 toward 1; every later one is at 0.25.
  Step();
  EXPECT_FLOAT_EQ(Plr(kZoom), 0.25f);
}

TEST_F(RulesTest, AimFollowsTheStickAndStopsAtNinetyDegrees) {
  StartGame(2);
  Step();
  Plr(RimRecord(0) + kRimAim) = 85;
  Press(kKeyLeft);  // left turns the barrel anticlockwise
  Step(20);
  EXPECT_EQ(Plr(RimRecord(0) + kRimAim), 90);
  Release(kKeyLeft);
  Step(10);
  Press(kKeyRight);
  Step(10);
  EXPECT_LT(Plr(RimRecord(0) + kRimAim), 85);
}

TEST_F(RulesTest, FrameDrawsTheRimThePlanetAndTheCannon) {
  StartGame(2);
  Step(3);
  int tiles = 0, cannon = 0, disc = 0;
  const Array<float>& list = kx_kova_KOVA_Buffer;
  for (int e = 0; e < kx_kova_Bufferup; ++e) {
    const float* entry = &list[e * kEntryFloats];
    if (entry[kEntryKind] != float(kKindImage)) continue;
    const int slot = static_cast<int>(entry[kEntrySlot]);
    const int frame = static_cast<int>(entry[kEntryParam + 2]);
    tiles += slot == 1 && frame >= 42 && frame <= 48;
    cannon += slot == 1 && frame <= 1;
    disc += slot == 68 && frame == 2;
  }
  EXPECT_EQ(tiles, 361);
  EXPECT_EQ(cannon, 2);
  EXPECT_EQ(disc, 1);
}

TEST_F(RulesTest, TheRimIsTheZoomsSizeOrAShellsWhateverWasDrawnBeforeIt) {
  const struct {
    const char* name;
    bool shell;        // one in flight
    float creature;    // a creature's angle: it faces the cannon either way round
    float tile_scale;  // times the zoom
  } cases[] = {
      {"a creature facing anticlockwise drawn last", false, 140, 1},
      {"a creature facing clockwise (mirrored) drawn last", false, 220, 1},
      {"a shell in flight", true, 220, 1.5f},
  };
  StartGame(3);
  Step(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearCreatures();
    PlaceCreature(kRimRecords - 1, c.creature);
    if (c.shell) {
      const int shell = ShellRecord(0);
      Plr(shell + kShellLife) = 50;
      Plr(shell + kShellAngle) = PlayerAngle() + 180;
      Plr(shell + kShellRadius) = Plr(kPlanetRadius) * 3;
      Plr(shell + kShellSpin) = 0;
      Plr(shell + kShellRise) = 0;
    }
    Step();
    const float z = Plr(kZoom);
    int tiles = 0;
    const Array<float>& list = kx_kova_KOVA_Buffer;
    for (int e = 0; e < kx_kova_Bufferup; ++e) {
      const float* entry = &list[e * kEntryFloats];
      const int frame = static_cast<int>(entry[kEntryParam + 2]);
      if (entry[kEntryKind] != float(kKindImage) || entry[kEntrySlot] != 1 || frame < 42 ||
          frame > 48) {
        continue;
      }
      ++tiles;
      EXPECT_FLOAT_EQ(entry[kEntryScaleX], c.tile_scale * z) << "tile " << tiles;
      EXPECT_FLOAT_EQ(entry[kEntryScaleY], c.tile_scale * z) << "tile " << tiles;
    }
    EXPECT_EQ(tiles, 361);
    Plr(ShellRecord(0) + kShellLife) = 0;
  }
}

}  // namespace
