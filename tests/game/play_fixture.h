// The real game on the headless host over its own generated content: the loading screen has
// run, the main menu is up, and helpers start a game of a type, press keys and place the
// pieces of play where a case needs them.
#pragma once

#include <chrono>
#include <filesystem>
#include <thread>

#include "game/game.h"
#include "game/records.h"
#include "kova/kova.h"
#include "tests/kova/headless_kova.h"

// The real game started over its own content (the build's data folder), its loading screen
// not yet run.
class GameDataTest : public KovaHeadlessTest {
 protected:
  void SetUp() override {
    KovaHeadlessTest::SetUp();
    for (const char* sub : {"common", "522"}) {
      std::filesystem::create_directory_symlink(std::filesystem::path(KX_DATA_DIR) / sub,
                                                data / sub);
    }
    game->SetClockStart(100000);
    app = MakeApp<c_MyGame>();
    game->Start();
  }

  c_MyGame* app = nullptr;
};

class PlayTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    for (int i = 0; i < 200 && kx_kova_KOVA_Loader != 0; ++i) game->Step();
    ASSERT_EQ(kx_kova_KOVA_Loader, 0);
    ASSERT_EQ(kx_kova_KOVA_GameMode, kModeMenu);
  }

  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) game->Step();
  }
  // Runs updates until no score exchange is in flight, sleeping a little between them so that
  // the socket workers run; at most `updates` of them. The number of updates run.
  int StepUntilAnswered(int updates = 600) {
    int n = 0;
    while (kx_kova_KOVA_CanSend == 0 && n < updates) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Step();
      ++n;
    }
    return n;
  }
  // Sets the game up as the difficulty menu does and runs the update that starts it; the
  // next Step is the game's first frame.
  void StartGame(int type) {
    kx_kova_Goto(kModeStarting, type);
    Step();
    ASSERT_EQ(kx_kova_KOVA_GameMode, kModePlaying);
  }
  // Key events delivered before the next update.
  void Press(int key) { game->Queue(game->Steps(), {kScriptKeyDown, key}); }
  void Release(int key) { game->Queue(game->Steps(), {kScriptKeyUp, key}); }
  void Tap(int key) {
    Press(key);
    Step();
    Release(key);
    Step();
  }

  float& Plr(int index) { return kx_kova_plr[index]; }
  float PlayerAngle() { return Plr(RimRecord(0) + kRimAngle); }
  int Creatures() {
    int alive = 0;
    for (int k = 1; k < kRimRecords; ++k) alive += Plr(RimRecord(k) + kRimState) == kRimCreature;
    return alive;
  }
  int ShellsInFlight() {
    int flying = 0;
    for (int s = 0; s < kShells; ++s) flying += Plr(ShellRecord(s) + kShellLife) > 0;
    return flying;
  }
  // A creature that stays where it is put; nothing new spawns.
  void PlaceCreature(int slot, float angle) {
    Plr(kCreatureLimit) = 0;
    const int rec = RimRecord(slot);
    Plr(rec + kRimState) = kRimCreature;
    Plr(rec + kRimAngle) = angle;
    Plr(rec + kRimSpeed) = 0;
  }
  void ClearCreatures() {
    for (int k = 1; k < kRimRecords; ++k) Plr(RimRecord(k) + kRimState) = kRimEmpty;
  }
  // A shell just above the surface at `angle`, falling straight: it lands in the next frame.
  void DropShell(int s, float angle) {
    const int shell = ShellRecord(s);
    Plr(shell + kShellLife) = 50;
    Plr(shell + kShellAngle) = angle;
    Plr(shell + kShellRadius) = Plr(kPlanetRadius) + 0.5f;
    Plr(shell + kShellSpin) = 0;
    Plr(shell + kShellRise) = -5;
  }
};
