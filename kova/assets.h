// Image slots: sheets loaded by slot number, their frame counts and sizes kept beside them.
// Slots below 70 come from the game's own numbered folder, the others from "common".
#pragma once

#include "kova/globals.h"

// The data path of an asset named `name` with extension `extension` for image slot `slot`.
String kx_kova_AssetPath(int slot, String name, String extension);
// Loads a sheet of frameCount frames of frameWidth x frameHeight pixels, cut row by row and
// drawn about their centres. A file that cannot be loaded leaves the slot empty. A file
// another slot has loaded already is not loaded again: the new image is cut from the same
// surface. Returns 0.
int kx_kova_LoadImg(int slot, String name, int frameWidth, int frameHeight, int frameCount);
// Loads a 128-glyph font of 64 x 64 cells into the slot and makes it the framework font.
// Returns 0.
int kx_kova_LoadFont(int slot, String name);
// Starts decoding the sheet that kx_kova_LoadImg(slot, name, ...) will load, on the host's
// worker thread, so that the load takes it without decoding it then. Returns 0.
int kx_kova_PreloadImg(int slot, String name);
