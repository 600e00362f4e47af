// The screens the game shows over its modes and the score displays: options, credits, name
// entry and the pause screen, each run once per update while it is up, and the scoreboards of
// the main menu and of play.
#pragma once

#include "runtime/kxstring.h"

// One update of each overlay screen (kx_kova_KOVA_OptCred 1, 2, 3). Returns 0.
int kx_kova_Options();
int kx_kova_Credits();
int kx_kova_EnterName();
// Opens the name entry on its first box.
void KovaOpenNameEntry();
// Opens the options screen with its rows sliding in from below.
void KovaOpenOptions();
// One options row at height y, its value in option slot `slot` (-1 for an action) kept within
// min..max; `row` is its number on the screen and `icon` its frame of the option icons. 1 when
// the row was activated in this update.
int kx_kova_Option(int y, int slot, int row, int icon, String label, int min, int max, int style);
// One update of the pause screen while kx_kova_KOVA_Paused is 1. Returns 0.
int kx_kova_Pause_Menu();

// The credits: one entry is five lines; the defaults are the game's own. Return 0.
int kx_kova_AddCredit(String s0, String s1, String s2, String s3, String s4);
int kx_kova_DefaultCredits();

// The main menu's board panels at (x, y), and the score readout of play. Return 0.
int kx_kova_Draw_Scoreboard(float x, float y, int hideOnline, int hideLocal);
// The board panels' size on the current screen: 1, or less when the screen is too narrow for
// the two side by side (down to 0.75 on a screen twice as high as wide).
float KovaBoardScale();
// The full-size board panel's side, units: a panel drawn at (x, y) covers x, y +- half of it
// times KovaBoardScale().
constexpr float kBoardPanelSide = 256;
int kx_kova_ShowScores(int showLives, int ignored, int p1, int p2, int p3, int p4);
