// The draw list. Framework and game code never draw while they update: the helpers here append
// fixed 20-float entries, each carrying a copy of the draw style, to kx_kova_KOVA_Draw. The end
// of every update publishes the list into kx_kova_KOVA_Buffer, and every render replays the
// published list through the drawing module, fitted to the window: the long side of the
// window is 800 virtual units, origin top left, y down.
#pragma once

#include "kova/globals.h"

// [SECTION] Draw style
// Default style: opaque white, scale 1, no rotation; a skew in force is ended by an entry.
void kx_kova_ResetDraw();
// Colour 0..255 each and alpha 0..1, clamped; alpha -100 keeps the current alpha.
void kx_kova_SetCol(float r, float g, float b, float alpha = -100);
void kx_kova_Alpha(float alpha);
// Scale of images and text; sy left out is sx.
void kx_kova_SetSize(float sx, float sy = kNotGiven);
void kx_kova_SetRot(float degrees);
// Skews everything replayed after it (and drops the overscan shift) until reset.
void kx_kova_SetSkew(float a, float b);
// Colour from the palette (1 red, 2 orange, 3 yellow, 4 green, 5 cyan, 6 blue, 7 purple,
// 8 pink, 9 white, other grey) at a brightness, 1 being full.
void kx_kova_Ink(int type, float brightness);
// Colour from a wheel: angle in degrees picks the hue, spread its strength.
void kx_kova_InkRot(float angle, float spread, float brightness);
// The background colour the screen eases toward (0..255) and its alpha.
void kx_kova_SetCLSCol(int r, int g, int b, float alpha);
void kx_kova_BGRot(float angle, float spread, float brightness);

// [SECTION] Appending (dropped once the list holds 5001 entries)
// Frame `frame` of image slot 1..99 with its centre at (x, y).
void kx_kova_DrawImg(int slot, float x, float y, int frame);
// Alignment 0 starts the box at x (y), 1 centres it there, 2 ends it there.
void kx_kova_Rect(float x, float y, float w, float h, float alignX = 0, float alignY = 0);
void kx_kova_Line(float x1, float y1, float x2, float y2);
void kx_kova_Triangle(float x1, float y1, float x2, float y2, float x3, float y3);

// [SECTION] Text helpers
// s right-aligned in n characters, padded on the left with `pad`, cut on the left when longer.
String kx_kova_rstr(String s, int n, String pad);

// [SECTION] Publishing and rendering
// The end of an update: the particles on top of everything, the debug line, then the list is
// published when it holds 16 or more entries (a shorter list leaves the previous picture on
// screen).
void kx_kova_Buffer();
// One render: fits the virtual screen to the window, clears it, replays the published list and
// eases the camera. Called between the drawing module's BeginRender and EndRender.
void kx_kova_RenderWorld();
// False: a render fits the screen, counts the frame and moves the camera as always, but draws
// nothing (the verifier of replays, which needs what a render changes, not its picture).
extern bool kx_kova_RenderDraws;
