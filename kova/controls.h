// Controls and the framework's per-update step: frame counting, hot keys, clear-colour
// easing, the pointer table with its pointer pad, the unified control table built from the
// keyboard and four joypads, and the queries menus and the game read them through. Game code
// never reads keys or joysticks itself; it reads control numbers (kControl* in globals.h).
#pragma once

#include "kova/globals.h"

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
// Sets kx_kova_KeyPadMouse from the input of this update. Returns 0.
int kx_kova_GuessControlMethod();
// Latches every control and the pointer until each is seen released.
void kx_kova_LockKeys();
// Full screen at the desktop size, or back to a 640 x 480 window. Returns 0.
int kx_kova_FullscreenFlip();
