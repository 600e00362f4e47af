// The image button shared by the framework's menu screens: an image drawn at a point that
// answers whether a touch is on it. Text buttons belong to the game object (c_MyGame::p_TBut).
#pragma once

// Draws frame `frame` of image slot `image` centred on (x, y) with the current draw style and
// returns 1 while a touch is down inside the frame's square (its width times the style's scale
// on each side), else 0. Slots outside 1..99 draw nothing and return 0.
int kx_kova_Button(int image, float x, float y, int frame);
