// The framework's state: every global of module kova in one place, with its start value, and
// names for the slots of its arrays. Framework and game code keep all their state in these
// fixed arrays and redraw from them every update, so nothing here is allocated per update.
// Depends on the drawing and sound modules (image and sound slots).
#pragma once

#include "audio/sound.h"
#include "graphics/graphics.h"
#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/kxstring.h"

// [SECTION] Sentinels
constexpr float kNotGiven = -37171.f;  // a value left out (an empty trail point, a size)
constexpr int kReadOnly = -3717;       // turns a setter into a read
constexpr int kNoPointer = -100;       // a pointer position that does not exist

// [SECTION] Draw style (kx_kova_KOVA_DrawStyle, 50 floats)
// Slots 0..8 are what every appended entry copies.
constexpr int kStyleAlpha = 0;      // 0..1
constexpr int kStyleRed = 1;        // 1, 2, 3: red, green, blue 0..255
constexpr int kStyleScaleX = 4;     // 4, 5: scale x, y
constexpr int kStyleScaleY = 5;     //
constexpr int kStyleRotation = 6;   // degrees, counter-clockwise on screen
constexpr int kStyleSkewA = 7;      // 7, 8: skew of the replay matrix (entry kind 101)
constexpr int kStyleSkewB = 8;      //
constexpr int kStyleCopied = 9;     // slots 0..8 go into each entry
constexpr int kStyleBgRed = 11;     // 11..13: background colour now shown, 0..255
constexpr int kStyleBgAlpha = 14;   // background alpha 0..1
constexpr int kStyleBgAimRed = 15;  // 15..17: background colour aimed at, 0..255

// [SECTION] Draw entries (20 floats each in kx_kova_KOVA_Draw and kx_kova_KOVA_Buffer)
constexpr int kEntryFloats = 20;
constexpr int kEntryAlpha = 0;   // 0..8: the style slots 0..8 when appended
constexpr int kEntryRed = 1;     //
constexpr int kEntryGreen = 2;   //
constexpr int kEntryBlue = 3;    //
constexpr int kEntryScaleX = 4;  //
constexpr int kEntryScaleY = 5;  //
constexpr int kEntryRotation = 6;
constexpr int kEntrySkewA = 7;
constexpr int kEntrySkewB = 8;
constexpr int kEntryKind = 9;    // an EntryKind
constexpr int kEntrySlot = 10;   // image slot (kind 1)
constexpr int kEntryParam = 11;  // 11..16: the kind's parameters
enum EntryKind {
  kKindImage = 1,     // x, y, frame
  kKindRect = 2,      // x, y, w, h
  kKindOval = 3,      // x, y, w, h
  kKindTriangle = 4,  // x1, y1, x2, y2, x3, y3
  kKindLine = 5,      // x1, y1, x2, y2
  kKindSkew = 101,    // the replay matrix becomes the plain scale with skew a, b
  kKindBlend = 102,   // blend mode in the first parameter: 3 additive, else alpha
};
constexpr int kListFloats = 150000;    // floats in each list
constexpr int kLastAppendable = 5000;  // appends happen while fewer than this many + 1 entries
constexpr int kMaxReplayed = 4999;     // entries one render replays at most
constexpr int kPublishMinimum = 16;    // a list publishes only when it holds at least this many

// [SECTION] Frame counters (kx_kova_KOVA_Data, 50 floats)
constexpr int kDataUpdateRate = 1;     // updates counted in the last second
constexpr int kDataRenderRate = 2;     // renders counted in the last second
constexpr int kDataReplayed = 3;       // entries replayed by the last render
constexpr int kDataUpdateMark = 6;     // host ms of the last once-a-second update mark
constexpr int kDataRenderMark = 7;     // host ms of the last once-a-second render mark
constexpr int kDataUpdatesSince = 8;   // updates since the update mark
constexpr int kDataRendersSince = 9;   // renders since the render mark
constexpr int kDataUpdatesTotal = 48;  // updates since start
constexpr int kDataRendersTotal = 49;  // renders since start

// [SECTION] Controls (kx_kova_KOVA_Control: 5 rows of 100; row 0 keyboard, 1..4 joypads 0..3)
constexpr int kControlRows = 5;
constexpr int kControlsPerRow = 100;
constexpr int kControlUp = 0;           // 0 or 1
constexpr int kControlLeft = 3;         //
constexpr int kControlRight = 5;        //
constexpr int kControlDown = 8;         //
constexpr int kControlFire = 10;        // buttons 1..6 are controls 10..15: 10 fire / confirm
constexpr int kControlBack = 11;        // button 2
constexpr int kControlButton3 = 12;     //
constexpr int kControlButton4 = 13;     //
constexpr int kControlButton5 = 14;     //
constexpr int kControlButton6 = 15;     // the last button
constexpr int kControlPause = 20;       // pause / menu
constexpr int kControlStickX = 21;      // left stick -1..1, eased by the keys, kept between updates
constexpr int kControlStickY = 22;      //
constexpr int kControlRightX = 31;      // right stick -1..1
constexpr int kControlRightY = 32;      //
constexpr int kControlPauseAlias = 99;  // PlayKey reads it as the pause control
constexpr int kLatches = 50;  // entries of kx_kova_kdis and kx_kova_mdis, by control number

// [SECTION] Pointer table (kx_kova_KOVA_Touch, 128 floats)
constexpr int kTouchSlots = 10;  // slot t at 10t: down flag, x, y in virtual units
constexpr int kTouchStride = 10;
constexpr int kTouchPrimary = 100;  // 100..102: the primary pointer's down flag, x, y

// [SECTION] Option slots (kx_kova_KOVA_Set, 256 ints)
constexpr int kSetMusicVolume = 0;    // 0..10
constexpr int kSetEffectsVolume = 1;  // 0..10
constexpr int kSetGamesPlayed = 5;
constexpr int kSetGameNumber = 6;     // the game number the record was saved by
constexpr int kSetInvertLeftY = 11;   // 1 negates the left stick's y
constexpr int kSetInvertRightY = 12;  // 1 negates the right stick's y
constexpr int kSetOverscan = 21;      // 0..10: the picture shrinks by 2o/101 and moves in
constexpr int kSetFrameRate = 22;     // frame-rate display on
constexpr int kSetScreenshot = 23;    // screenshot mode on
constexpr int kSetLoaded = 100;       // 1 once the loading screen has started

// [SECTION] Menu state (kx_kova_KOVA_MenuPos, 50 ints)
constexpr int kMenuPage = 0;            // the main menu's page: kMenuPageEntries or kMenuPageLevels
constexpr int kMenuEntryCursor = 1;     // cursor on the entry list, 0-based
constexpr int kMenuLevelCursor = 2;     // cursor on the difficulty list, 0-based (board shown)
constexpr int kMenuBackdrop = 5;        // slide of the menu backdrop, 0..virtual width
constexpr int kMenuSlide = 10;          // the menu's slide-in offset; -64 restarts it
constexpr int kMenuLevelCount = 12;     // items of the difficulty list
constexpr int kMenuPauseCursor = 40;    // the pause screen's cursor; 1 is resume
constexpr int kMenuPauseIcons = 41;     // x of the pause screen's icon column, -64..64
constexpr int kMenuPauseIdle = 42;      // the pause screen's idle counter, 0..600
constexpr int kMenuPauseSpin = 43;      // the pause screen's options icon angle, 0..359
constexpr int kMenuNameTyping = 45;     // name entry's typing: 0 just opened, 1 open, 2 typed in
constexpr int kMenuOptionsSpeed = 46;   // the options list's scroll speed, -8..8
constexpr int kMenuOptionsTarget = 47;  // the options list's scroll target
constexpr int kMenuOptionsScroll = 48;  // the options list's scroll position
constexpr int kMenuOptionsCursor = 49;  // the options screen's row
constexpr int kMenuNameCursor = 47;     // name entry's box (shared with the options' target)
constexpr int kMenuPageEntries = 1;
constexpr int kMenuPageLevels = 2;

// [SECTION] Pause toy (kx_kova_paused, 5200 floats)
constexpr int kToyPaddle = 0;  // paddle angle, degrees
constexpr int kToyBallX = 1;   // 1, 2: the ball
constexpr int kToyBallY = 2;
constexpr int kToyVelX = 3;  // 3, 4: its velocity
constexpr int kToyVelY = 4;
constexpr int kToySpeed = 5;
constexpr int kToyCooldown = 6;  // updates before the ball can bounce again
constexpr int kToySpin = 7;      // the paddle's spin, which drifts the string art
constexpr int kToyRally = 8;     // hits in the current rally
constexpr int kToyBest = 9;      // the best rally of this pause
constexpr int kToyHits = 10;     // hit k (1..899) at 10 + 5k: ring angle, drift, colour phase

// [SECTION] Boards (kx_kova_KOVA_Score, and the online mirror in kx_kova_KOVA_OnScore)
constexpr int kBoardInts = 20;   // game type t's board: 20 ints from 20t
constexpr int kBoardPlaces = 5;  //
constexpr int kBoardBest = 0;    // 0..4: the five best scores, best first
constexpr int kBoardLast = 5;    // 5..9: the last five scores, newest first
constexpr int kBoardKills = 10;  // 10..14: the kill counts of the five best

// [SECTION] Scoring blocks (kx_kova_plr): player p's (1..7) from 100(p - 1) + 50
constexpr int kScoringBlock = 50;
constexpr int kScoringStride = 100;
constexpr int kScoringPlayers = 7;
constexpr int kScoringScore = 0;  // offsets in a block: points
constexpr int kScoringLives = 1;  // lives the readout shows
constexpr int kScoringKills = 2;  // kills
constexpr int kScoringShown = 3;  // the readout's score, easing toward the points

// [SECTION] Name (kx_kova_KOVA_Username: 16 slots, a character - 32 each)
constexpr int kNameCharacters = 13;  // slots entered, shown and sent

// [SECTION] Image slots
constexpr int kImageSlots = 150;
constexpr int kLastDrawableSlot = 99;  // DrawImg draws slots 1..99
constexpr int kCommonSlots = 70;       // slots from here on load from the shared folder

// [SECTION] Sound slots
constexpr int kSoundSlots = 100;   // kx_kova_KOVA_SFX; sound numbers run 0..99 too
constexpr int kCommonSounds = 70;  // sound numbers from here on load from the shared folder

// [SECTION] Music state (kx_kova_KOVA_MusicPlaying)
constexpr int kMusicStopped = 0;
constexpr int kMusicPlaying = 1;
constexpr int kMusicPaused = 2;

// [SECTION] Game modes (kx_kova_KOVA_GameMode) and overlays (kx_kova_KOVA_OptCred)
constexpr int kModeMenu = 0;
constexpr int kModeLeaving = 1;  // lasts one update: the game is filed, the menu comes back
constexpr int kModePlaying = 10;
constexpr int kModeStarting = 11;  // lasts one update: a new game is set up
constexpr int kOverlayNone = 0;
constexpr int kOverlayOptions = 1;
constexpr int kOverlayCredits = 2;
constexpr int kOverlayName = 3;

// [SECTION] Globals, by owner
// Credits roll.
extern int kx_kova_KOVA_CredTickA, kx_kova_KOVA_CredTickB;  // roll timers
extern gc_global<Array<String>> kx_kova_KOVA_Cred;          // 1024 credit lines
extern int kx_kova_KOVA_Creds;                              // lines in use

// Sound effects and music.
extern String kx_kova_KOVA_LastTune;                 // name of the music last started
extern int kx_kova_KOVA_MusicPlaying;                // 0 none, 1 playing, 2 paused
extern int kx_kova_KOVA_LChan;                       // channel of the last effect, 0..31
extern gc_global<Array<c_Sound*>> kx_kova_KOVA_SFX;  // 100 effect slots, null when empty

// Pause screen, particles, starfield.
extern gc_global<Array<float>> kx_kova_paused;  // 5200: the pause screen's working data
extern int kx_kova_KOVA_Paused;                 // 1 while the pause menu is up
extern int kx_kova_KOVA_Partto;                 // particle write cursor
extern gc_global<Array<float>> kx_kova_part;    // 2600: particles
extern gc_global<Array<float>> kx_kova_astar;   // 2600: starfield
extern int kx_kova_KOVA_Seed;                   // last seed given to the random generator

// Save record, scoreboards, online scores.
extern gc_global<Array<String>> kx_kova_KOVA_OnName;      // 10000 online board names
extern gc_global<Array<int>> kx_kova_KOVA_OnScore;        // 10000 online board scores
extern int kx_kova_KOVA_OnlineBoard;                      // 1 once online results arrived
extern int kx_kova_KOVA_ForceSend;                        // 1: send the scores now
extern String kx_kova_KOVA_WebReceived;                   // last HTTP reply
extern int kx_kova_KOVA_WebQueue;                         // a request is in flight
extern int kx_kova_KOVA_CanSend;                          // 1 when no exchange is in flight
extern int kx_kova_KOVA_GameVersion;                      // version sent with scores
extern gc_global<Array<int>> kx_kova_KOVA_Scramble;       // 64: score scrambling table
extern String kx_kova_KOVA_Keyword;                       // scrambling keyword
extern int kx_kova_KOVA_LastRank, kx_kova_KOVA_LastPlay;  // rank and type of the last game
extern gc_global<Array<int>> kx_kova_KOVA_Score;          // 10000: local boards of 20 per type
extern int kx_kova_KOVA_Levels;                           // boards (game types) exchanged
extern gc_global<Array<int>> kx_kova_KOVA_Username;       // 16: player name, a character each
extern int kx_kova_KOVA_UserIDA, kx_kova_KOVA_UserIDB;    // player identity

// Game flow.
extern int kx_kova_KOVA_AllowName;           // the main menu offers name entry
extern int kx_kova_KOVA_GameType;            // 1 Easy, 2 Normal, 3 Hard
extern int kx_kova_KOVA_GameMode;            // 0 menu, 1 leaving a game, 10 playing, 11 starting
extern int kx_kova_KOVA_EndofGame;           // updates since the game ended; 0 while none is ending
extern int kx_kova_KOVA_EndReason;           // which end banner shows
extern gc_global<Array<float>> kx_kova_obj;  // 10240: general game table
extern gc_global<Array<float>> kx_kova_plr;  // 1024: the game's record table
// 5500000: general game table. This game never writes it, so its pages are never resident
// (large tables of numbers start on untouched zero pages, and its reset clears by pages).
extern gc_global<Array<float>> kx_kova_grid;
extern int kx_kova_KOVA_OptCred;                    // overlay: 0 none, 1 options, 2 credits, 3 name
extern gc_global<Array<int>> kx_kova_KOVA_MenuPos;  // 50: menu cursor and layout state
extern gc_global<Array<int>> kx_kova_KOVA_Set;      // 256: option values (kSet*)
extern int kx_kova_HasQuit;                         // menus show a quit entry
extern int kx_kova_isOuya;                          // console build

// Controls and the per-update step.
extern int kx_kova_KOVA_Fullscreen;                   // 0 windowed, 1 full screen
extern int kx_kova_KOVA_ScreenshotMode;               // hides on-screen extras
extern int kx_kova_KOVA_DebugMode;                    // frame-rate display
extern gc_global<Array<float>> kx_kova_KOVA_Control;  // 500: control rows (kControl*)
extern gc_global<Array<float>> kx_kova_KOVA_Touch;    // 128: pointer table (kTouch*)
extern int kx_kova_mx, kx_kova_my;                    // primary pointer, virtual units, truncated
extern int kx_kova_msx, kx_kova_msy;        // pointer movement in the last update while held
extern int kx_kova_mwx, kx_kova_mwy;        // pointer in the previous update while held, else -100
extern float kx_kova_mPadx, kx_kova_mPady;  // pointer-pad deflection -1..1
extern int kx_kova_mPadcx, kx_kova_mPadcy;  // pointer-pad anchor, -100 when none
extern int kx_kova_mdAll;                   // primary pointer down
extern gc_global<Array<int>> kx_kova_mdis;  // 50: pointer latches (0: the pointer)
extern gc_global<Array<int>> kx_kova_kdis;  // 50: control latches, by control number
extern gc_global<Array<int>> kx_kova_Joy_Disable;  // 10: 1 blanks joypad j's row
extern int kx_kova_KeyPadMouse;  // last choice made by 0 keys/buttons, 1 nothing yet, 2 pointer
extern int kx_kova_KOVA_MixControls;        // keyboard row folded into the first joypad's
extern int kx_kova_KOVA_AllowMouseControl;  // the pointer pad acts as a stick

// Asset loading.
extern int kx_kova_KOVA_Loader;                      // loading-screen step; 0 when loading is done
extern int kx_kova_KOVA_GameNum;                     // the game's own data folder
extern gc_global<Array<c_Image*>> kx_kova_KOVA_Img;  // 150 image slots
extern gc_global<Array<int>> kx_kova_KOVA_ImgD;      // 150 frame counts
extern gc_global<Array<float>> kx_kova_KOVA_ImgW;    // 150 frame widths, pixels
extern gc_global<Array<float>> kx_kova_KOVA_ImgH;    // 150 frame heights, pixels
extern int kx_kova_KOVA_Font;                        // font slot; 0 when none
extern gc_global<Array<int>> kx_kova_KOVA_FontKern;  // 112 advances of codes 32..143, pixels

// Draw list and screen fit.
extern gc_global<Array<float>> kx_kova_KOVA_Draw;       // the list being built
extern gc_global<Array<float>> kx_kova_KOVA_Buffer;     // the list renders replay
extern int kx_kova_Sprtup, kx_kova_Bufferup;            // entries in them
extern gc_global<Array<float>> kx_kova_KOVA_DrawStyle;  // 50 (kStyle*)
extern gc_global<Array<float>> kx_kova_KOVA_Data;       // 50 frame counters (kData*)
extern int kx_kova_KOVA_TargetSize;                     // the virtual screen's long side, units
extern float kx_kova_KOVA_Scale;                        // window pixels per virtual unit
extern int kx_kova_jscrw, kx_kova_jscrh;                // virtual screen size, units
extern int kx_kova_RealW, kx_kova_RealH, kx_kova_WRealW, kx_kova_WRealH;  // window, pixels
extern int kx_kova_KOVA_Orientation;                                      // 1 portrait
extern int kx_kova_overscan;                              // extra culling margin of text, units
extern float kx_kova_scrx, kx_kova_scry;                  // camera offset now, units
extern float kx_kova_aimx, kx_kova_aimy;                  // camera offset aimed at
extern float kx_kova_KOVA_ScrollX, kx_kova_KOVA_ScrollY;  // the last render's camera step
extern float kx_kova_KOVA_ScrollSpeedX, kx_kova_KOVA_ScrollSpeedY;  // easing divisors
// The virtual screen's shape is kept between 1:2 (tall) and 2:1 (wide); a window beyond
// either shows it centred, with black bars along the long side. These are the window pixels
// from the window's top-left corner to the virtual screen's (0, 0 when no bars show).
extern int kx_kova_PictureX, kx_kova_PictureY;
constexpr int kShapeBound = 2;  // the virtual screen's long side is at most this many short sides

// Gives every global of the module its start value (arrays are made anew).
void kx_kova_Init();

// Game type `type`'s board in `boards` (kBoard* layout), or null when there is none.
inline int* KovaBoard(Array<int>& boards, int type) {
  if (type < 0 || (type + 1) * kBoardInts > boards.Length()) return nullptr;
  return boards.begin() + type * kBoardInts;
}
