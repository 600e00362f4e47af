// The framework's game-state helpers: ending a game and its banner, pausing, clearing the game
// tables, the mode switch, the option defaults and the framework's switches, and two small
// helpers of play (the turn toward a cyclic value and awarding points).
#pragma once

// End reasons (kx_kova_KOVA_EndReason): which banner the end of a game shows.
enum EndReason {
  kEndCaught = 0,    // "Game" "Over"
  kEndComplete = 1,  // "Level" "Complete"
  kEndQuit = 2,      // "Quit" "Game"
  kEndCuddled = 3,   // "You Got" "Cuddled"
  kEndTime = 4,      // "Out Of" "Time"
  kEndWellDone = 5,  // "!Well" "Done!"
};
// The end countdown (kx_kova_KOVA_EndofGame): the banner is fully in from kEndBannerIn, the
// music stops at kEndMusicStops, the closing sound plays at kEndSound, the game hands over to
// the menu at kEndHandOver, and the countdown ends after kEndGone.
constexpr int kEndBannerIn = 41;
constexpr int kEndMusicStops = 60;
constexpr int kEndSound = 70;
constexpr int kEndHandOver = 90;
constexpr int kEndGone = 160;

// [SECTION] Ending and pausing
// Starts the end countdown with `reason` unless one is running (the first reason wins).
int kx_kova_EndGame(int reason);
// One update of the end countdown and its banner, while kx_kova_KOVA_EndofGame > 0.
int kx_kova_GameOver();
// The pause handling of play, after every frame of it: the pause control, the pause screen,
// the pause button and pausing by touching the top left corner.
int kx_kova_InGame();

// [SECTION] Tables and modes
// Clears the tables whose argument is 1, then always the particles and the starfield and the
// end countdown.
int kx_kova_FlushGame(int grid, int plrs, int objs);
int kx_kova_ResetGrid();
int kx_kova_ResetPlrs();
int kx_kova_ResetObjs();
// The game mode; a type of 0 or more also sets the game type.
int kx_kova_Goto(int mode, int type);

// [SECTION] Options and switches
// Default volumes, stick inversion, overscan and frame-rate display.
int kx_kova_SetDefaults();
// Option `index` (0..249): stores value and returns it, or returns the option when value is
// -3717. Other indices do nothing and return 0.
int kx_kova_SetSet(int index, int value);
int kx_kova_AllowName(int allow);
int kx_kova_ShowQuitButton(int show);
// A console build also shows the quit entry and turns the pointer stick off.
int kx_kova_SetOUYA(int ouya);
int kx_kova_AllowMouseAnalogue(int allow);
int kx_kova_MixControls(int mix);

// [SECTION] Helpers of play
// The signed turn from `from` to `to` on the cyclic range lo..hi, truncated: positive means
// increase, negative decrease, 0 there. (For 0..359 a difference of 358 gives -1.)
int kx_kova_WhichWayDoIGo(float from, float to, int lo, int hi);
// Adds points and one kill to player 1..7's scoring block; shows the points floating up from
// (x, y) unless x is -3717. Returns 0.
int kx_kova_Gimme(int points, float x, float y, int player);
