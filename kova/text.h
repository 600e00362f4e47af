// Bitmap text: lays a string out with the framework font (128 frames of 64 x 64, frame f
// showing character f + 32, icons from frame 96) and its advance table, appending one image
// entry per visible glyph. "\n" (a backslash and an n) breaks the line; "¬" followed by a
// button letter shows that button's icon in the form of the last control method used.
#pragma once

#include "kova/globals.h"

// Lays out `text` at (x, y) with the style's scale and rotation. alignX, alignY: 0 start,
// 1 centre, 2 end (the text is 44 units high). waveAmp > 0 bobs the glyphs along a sine wave
// of phase wavePhase (degrees). Returns the final pen x, truncated; 0 without a font.
int kx_kova_Text(float x, float y, String text, float alignX = 0, float alignY = 0,
                 float wavePhase = 0, float waveAmp = 0);
// The width kx_kova_Text aligns `text` by at x scale `scaleX`, in units: the leading space and
// every character but the last (whose glyph is centred on the end).
float KovaTextWidth(const String& text, float scaleX);
// The largest x scale, at most `most`, at which `text` laid out from a point with alignment
// alignX (0 start, 1 centre) keeps its glyphs within `before` units of the point on its left
// and `after` units on its right. Allows for the rounding of the layout and for glyphs reaching
// beyond their advance; 0 when nothing fits.
float KovaTextFitScale(const String& text, float alignX, float before, float after, float most);
// Where the glyphs of `text` laid out from x with alignment alignX at x scale `scale` reach on
// either side, with the same allowances.
void KovaTextInk(const String& text, float x, float scale, float alignX, float* left, float* right);
