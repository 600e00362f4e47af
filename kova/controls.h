// Controls and the framework's per-update step: frame counting, hot keys, clear-colour
// easing, the pointer table with its pointer pad, the unified control table built from the
// keyboard and four joypads, and the queries menus and the game read them through. Game code
// never reads keys or joysticks itself; it reads control numbers (kControl* in globals.h).
#pragma once

#include "host/game.h"
#include "kova/globals.h"

// [SECTION] Key codes read here
// The host's numbering (Windows virtual-key numbers). A letter key's code is its capital
// letter ('A' is 65), so letters are written as character literals.
constexpr int kKeyMouseLeft = 1;  // the left mouse button; a click is also touch 0
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyShift = 16;
constexpr int kKeyControl = 17;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyDelete = 46;
constexpr int kKeyPad2 = 98;  // numeric pad digits
constexpr int kKeyPad4 = 100;
constexpr int kKeyPad5 = 101;
constexpr int kKeyPad6 = 102;
constexpr int kKeyPad8 = 104;
constexpr int kKeyF1 = 112;   // frame-rate display on / off
constexpr int kKeyF2 = 113;   // screenshot mode on / off
constexpr int kKeyF4 = 115;   // ends the program
constexpr int kKeyF11 = 122;  // full screen on / off
constexpr int kKeyGrave = 192;

// Joypad buttons (program buttons 0..31 of a port; port j's button b is key code
// kKeyJoyFirst + kJoyButtons * j + b).
constexpr int kPadButton1 = 0;  // 0..5: buttons 1..6, controls kControlFire..kControlButton6
constexpr int kPadButton6 = 5;
constexpr int kPadBack = 6;  // 6, 7 and 14 all pause
constexpr int kPadStart = 7;
constexpr int kPadLeft = 8;  // 8..11: the digital cross
constexpr int kPadUp = 9;
constexpr int kPadRight = 10;
constexpr int kPadDown = 11;
constexpr int kPadGuide = 14;

// Key code of button `button` of joypad `pad`.
constexpr int PadKey(int pad, int button) { return kKeyJoyFirst + kJoyButtons * pad + button; }

// Players of kx_kova_PlayKey and kx_kova_ControlX besides the joypads 0..3.
constexpr int kPlayerFirst = -1;     // the keyboard, or the first joypad's row when mixed
constexpr int kPlayerAny = -2;       // the sum over every row
constexpr int kPlayerKeyboard = -3;  // the keyboard's row even when mixed

// The housekeeping step at the top of every update. Returns 0.
int kx_kova_UpdateWorld();
// Rebuilds the control table from the input state of this update. Returns 0.
int kx_kova_DoControls();
// Control `control` of a player: -1 the keyboard (or the mixed row), 0..3 joypads 0..3,
// -3 the keyboard alone, -2 the sum over every row; 0 for any other player.
float kx_kova_PlayKey(int control, int player);
// x of stick 0 (left) or 1 (right) of a player, or the pointer pad while the pointer is down.
float kx_kova_ControlX(int player, int stick);
// 1 when a touch slot is down inside the box (edges included), else 0.
int kx_kova_MouseIn(float x, float y, float w, float h);
int kx_kova_MouseIn_Centered(float x, float y, float w, float h);
int kx_kova_MouseIn_Radius(float x, float y, float r);
float kx_kova_Dist(float x1, float y1, float x2, float y2);
// The kind of device that last did something, as kx_kova_UpdateWorld sees it: a key of the
// control table, a joypad's button or a stick past its dead zone, or the pointer held down
// (in that order within one update, the last winning). The keyboard until anything is seen.
enum KovaDevice { kDeviceKeyboard, kDeviceJoypad, kDevicePointer };
KovaDevice KovaLastDevice();
// Sets what KovaLastDevice reports (a replay's start state carries it).
void KovaSetLastDevice(KovaDevice device);
// Sets kx_kova_KeyPadMouse from the input of this update. Returns 0.
int kx_kova_GuessControlMethod();
// Latches every control and the pointer until each is seen released.
void kx_kova_LockKeys();
// Full screen at the desktop size, or back to a 640 x 480 window. Returns 0.
int kx_kova_FullscreenFlip();

// A key (or mouse button, joypad button or touch) held now, or pressed and released again
// since the last update: the way every reader of keys sees them, so that a quick tap counts.
bool KovaKeyPressed(int code);

// Counts one frame (an update or a render) into the kx_kova_KOVA_Data slots given: the total
// and the count since the mark go up, and once the host clock is a second or more from the
// mark, the count since it becomes the rate and the mark moves to now.
void KovaCountFrame(int total, int since, int mark, int rate);
