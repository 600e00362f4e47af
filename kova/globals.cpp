// Definitions and start values of the framework's globals.
#include "kova/globals.h"

#include "kova/font_kern.h"

// [SECTION] Definitions
int kx_kova_KOVA_CredTickA, kx_kova_KOVA_CredTickB;
// The credit roll's 1024 lines; kx_kova_KOVA_Creds counts how many of them are filled.
gc_global<Array<String>> kx_kova_KOVA_Cred;
int kx_kova_KOVA_Creds;

String kx_kova_KOVA_LastTune;
int kx_kova_KOVA_MusicPlaying;
int kx_kova_KOVA_LChan;
gc_global<Array<c_Sound*>> kx_kova_KOVA_SFX;

gc_global<Array<float>> kx_kova_paused;
int kx_kova_KOVA_Paused;
// Record index of the particle last thrown; kx_kova_Gimme reads it right after a throw to write
// that record's number.
int kx_kova_KOVA_Partto;
gc_global<Array<float>> kx_kova_part;
gc_global<Array<float>> kx_kova_astar;
int kx_kova_KOVA_Seed;

gc_global<Array<String>> kx_kova_KOVA_OnName;
gc_global<Array<int>> kx_kova_KOVA_OnScore;
int kx_kova_KOVA_OnlineBoard;
int kx_kova_KOVA_ForceSend;
String kx_kova_KOVA_WebReceived;
int kx_kova_KOVA_WebQueue;
int kx_kova_KOVA_CanSend;
int kx_kova_KOVA_GameVersion;
gc_global<Array<int>> kx_kova_KOVA_Scramble;
String kx_kova_KOVA_Keyword;
int kx_kova_KOVA_LastRank, kx_kova_KOVA_LastPlay;
gc_global<Array<int>> kx_kova_KOVA_Score;
int kx_kova_KOVA_Levels;
gc_global<Array<int>> kx_kova_KOVA_Username;
int kx_kova_KOVA_UserIDA, kx_kova_KOVA_UserIDB;

int kx_kova_KOVA_AllowName;
int kx_kova_KOVA_GameType;
int kx_kova_KOVA_GameMode;
// Counts up from 1 once kx_kova_EndGame starts the ending, and kx_kova_GameOver sets it back to 0
// after kEndGone.
int kx_kova_KOVA_EndofGame;
int kx_kova_KOVA_EndReason;
gc_global<Array<float>> kx_kova_obj;
gc_global<Array<float>> kx_kova_plr;
gc_global<Array<float>> kx_kova_grid;
int kx_kova_KOVA_OptCred;
gc_global<Array<int>> kx_kova_KOVA_MenuPos;
gc_global<Array<int>> kx_kova_KOVA_Set;
int kx_kova_HasQuit;
int kx_kova_isOuya;

int kx_kova_KOVA_Fullscreen;
int kx_kova_KOVA_ScreenshotMode;
int kx_kova_KOVA_DebugMode;
gc_global<Array<float>> kx_kova_KOVA_Control;
gc_global<Array<float>> kx_kova_KOVA_Touch;
int kx_kova_mx, kx_kova_my;
int kx_kova_msx, kx_kova_msy;
int kx_kova_mwx, kx_kova_mwy;
float kx_kova_mPadx, kx_kova_mPady;
int kx_kova_mPadcx, kx_kova_mPadcy;
int kx_kova_mdAll;
gc_global<Array<int>> kx_kova_mdis;
gc_global<Array<int>> kx_kova_kdis;
gc_global<Array<int>> kx_kova_Joy_Disable;
int kx_kova_KeyPadMouse;
int kx_kova_KOVA_MixControls;
int kx_kova_KOVA_AllowMouseControl;

int kx_kova_KOVA_Loader;
int kx_kova_KOVA_GameNum;
gc_global<Array<c_Image*>> kx_kova_KOVA_Img;
gc_global<Array<int>> kx_kova_KOVA_ImgD;
gc_global<Array<float>> kx_kova_KOVA_ImgW;
gc_global<Array<float>> kx_kova_KOVA_ImgH;
int kx_kova_KOVA_Font;
gc_global<Array<int>> kx_kova_KOVA_FontKern;

gc_global<Array<float>> kx_kova_KOVA_Draw;
gc_global<Array<float>> kx_kova_KOVA_Buffer;
int kx_kova_Sprtup, kx_kova_Bufferup;
gc_global<Array<float>> kx_kova_KOVA_DrawStyle;
gc_global<Array<float>> kx_kova_KOVA_Data;
int kx_kova_KOVA_TargetSize;
float kx_kova_KOVA_Scale;
int kx_kova_jscrw, kx_kova_jscrh;
int kx_kova_RealW, kx_kova_RealH, kx_kova_WRealW, kx_kova_WRealH;
int kx_kova_KOVA_Orientation;
int kx_kova_overscan;
float kx_kova_scrx, kx_kova_scry;
float kx_kova_aimx, kx_kova_aimy;
float kx_kova_KOVA_ScrollX, kx_kova_KOVA_ScrollY;
float kx_kova_KOVA_ScrollSpeedX, kx_kova_KOVA_ScrollSpeedY;
int kx_kova_PictureX, kx_kova_PictureY;

namespace {

// Builds the 112 advances for codes 32..143 from KovaFontAdvance, so entry i holds code 32 + i:
// entry 1 is '!' with 9, and entries from 95 on (codes 127 and up) are 0.
Array<int> DefaultFontKern() {
  Array<int> kern(kFontKernCodes);
  for (int i = 0; i < kFontKernCodes; ++i) kern[i] = KovaFontAdvance(kFontKernFirst + i);
  return kern;
}

}  // namespace

// Replaces every array with a newly made one, so it must run before other kova code reads a
// global, and running it again starts every table over.
void kx_kova_Init() {
  kx_kova_KOVA_CredTickA = kx_kova_KOVA_CredTickB = 0;
  kx_kova_KOVA_Cred = Array<String>(1024);
  kx_kova_KOVA_Creds = 0;

  kx_kova_KOVA_LastTune = String();
  kx_kova_KOVA_MusicPlaying = 0;
  kx_kova_KOVA_LChan = 0;
  kx_kova_KOVA_SFX = Array<c_Sound*>(kSoundSlots);

  kx_kova_paused = Array<float>(5200);
  kx_kova_KOVA_Paused = 0;
  kx_kova_KOVA_Partto = 0;
  // 2600 floats hold the 251 particle records of 10 floats (2510), so record 250, past the throw
  // ring, still has room; the starfield uses the same 251 × 10 layout.
  kx_kova_part = Array<float>(2600);
  kx_kova_astar = Array<float>(2600);
  // Only a start value; kx_kova_ResetStars reseeds the generator from the host clock.
  kx_kova_KOVA_Seed = 123456;

  kx_kova_KOVA_OnName = Array<String>(10000);
  kx_kova_KOVA_OnScore = Array<int>(10000);
  kx_kova_KOVA_OnlineBoard = 0;
  kx_kova_KOVA_ForceSend = 0;
  kx_kova_KOVA_WebReceived = String();
  kx_kova_KOVA_WebQueue = 0;
  // 1 means no exchange is in flight, so a send may start at once.
  kx_kova_KOVA_CanSend = 1;
  kx_kova_KOVA_GameVersion = 1;
  kx_kova_KOVA_Scramble = Array<int>(64);
  kx_kova_KOVA_Keyword = String("Keyword");
  kx_kova_KOVA_LastRank = kx_kova_KOVA_LastPlay = 0;
  kx_kova_KOVA_Score = Array<int>(10000);
  kx_kova_KOVA_Levels = 3;
  kx_kova_KOVA_Username = Array<int>(16);
  kx_kova_KOVA_UserIDA = kx_kova_KOVA_UserIDB = 0;

  kx_kova_KOVA_AllowName = 0;
  kx_kova_KOVA_GameType = 0;
  kx_kova_KOVA_GameMode = 0;
  kx_kova_KOVA_EndofGame = kx_kova_KOVA_EndReason = 0;
  // kx_kova_ResetObjs clears only the first 5100 of these 10240 floats.
  kx_kova_obj = Array<float>(10240);
  kx_kova_plr = Array<float>(1024);
  // kx_kova_ResetGrid clears only the first 5 million of these 5.5 million floats.
  kx_kova_grid = Array<float>(5500000);
  kx_kova_KOVA_OptCred = 0;
  kx_kova_KOVA_MenuPos = Array<int>(50);
  // 256 option slots, though kx_kova_SetSet reaches only 0..249; the volume and display defaults
  // come from kx_kova_SetDefaults, not from here.
  kx_kova_KOVA_Set = Array<int>(256);
  kx_kova_HasQuit = 0;
  kx_kova_isOuya = 0;

  kx_kova_KOVA_Fullscreen = 0;
  kx_kova_KOVA_ScreenshotMode = kx_kova_KOVA_DebugMode = 0;
  // Five rows of 100, the keyboard row then joypads 0..3, indexed row × 100 + control.
  kx_kova_KOVA_Control = Array<float>(kControlRows * kControlsPerRow);
  // Ten pointer slots at 10t (down flag, x, y) fill 0..99, and the primary pointer sits at
  // 100..102.
  kx_kova_KOVA_Touch = Array<float>(128);
  kx_kova_mx = kx_kova_my = kx_kova_msx = kx_kova_msy = kx_kova_mwx = kx_kova_mwy = 0;
  kx_kova_mPadx = kx_kova_mPady = 0;
  kx_kova_mPadcx = kx_kova_mPadcy = kx_kova_mdAll = 0;
  kx_kova_mdis = Array<int>(kLatches);
  // Indexed by control number, so 50 entries cover controls 0..49; kx_kova_InGame holds entry 20
  // at 1 while pause is held, so one press toggles the pause once.
  kx_kova_kdis = Array<int>(kLatches);
  kx_kova_Joy_Disable = Array<int>(10);
  kx_kova_KeyPadMouse = 0;
  // Both on; kx_kova_SetOUYA turns the pointer stick off on a console build.
  kx_kova_KOVA_MixControls = kx_kova_KOVA_AllowMouseControl = 1;

  kx_kova_KOVA_Loader = 1;
  kx_kova_KOVA_GameNum = 0;
  // Image pointers, frame counts and frame sizes are four parallel tables indexed by the same
  // slot.
  kx_kova_KOVA_Img = Array<c_Image*>(kImageSlots);
  kx_kova_KOVA_ImgD = Array<int>(kImageSlots);
  kx_kova_KOVA_ImgW = Array<float>(kImageSlots);
  kx_kova_KOVA_ImgH = Array<float>(kImageSlots);
  kx_kova_KOVA_Font = 0;
  kx_kova_KOVA_FontKern = DefaultFontKern();

  // The build list and the replay list share one size: 150000 floats, room for 7500 entries of 20,
  // above the roughly 5000 that appends can fill.
  kx_kova_KOVA_Draw = Array<float>(kListFloats);
  kx_kova_KOVA_Buffer = Array<float>(kListFloats);
  kx_kova_Sprtup = kx_kova_Bufferup = 0;
  kx_kova_KOVA_DrawStyle = Array<float>(50);
  kx_kova_KOVA_Data = Array<float>(50);
  kx_kova_KOVA_TargetSize = 800;
  kx_kova_KOVA_Scale = 0;
  kx_kova_jscrw = 800;
  kx_kova_jscrh = 600;
  kx_kova_RealW = kx_kova_RealH = kx_kova_WRealW = kx_kova_WRealH = 0;
  kx_kova_KOVA_Orientation = 0;
  kx_kova_overscan = 0;
  kx_kova_scrx = kx_kova_scry = kx_kova_aimx = kx_kova_aimy = 0;
  kx_kova_KOVA_ScrollX = kx_kova_KOVA_ScrollY = 0;
  // Each render moves the camera 1/8 of the way to its aim, so a 64-unit jump closes by 8 units in
  // the first render; kx_kova_SetScrollSpeed with -3717 for x restores this 8.
  kx_kova_KOVA_ScrollSpeedX = kx_kova_KOVA_ScrollSpeedY = 8;
  kx_kova_PictureX = kx_kova_PictureY = 0;
}
