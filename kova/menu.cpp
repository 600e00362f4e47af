// The image button of the menu screens.
#include "kova/menu.h"

#include "kova/controls.h"
#include "kova/draw.h"
#include "kova/globals.h"

int kx_kova_Button(int image, float x, float y, int frame) {
  if (image < 1 || image > kLastDrawableSlot) return 0;
  kx_kova_DrawImg(image, x, y, frame);
  // Icon sheets have square frames, so the frame width stands for both sides.
  const float side = kx_kova_KOVA_ImgW[image];
  const float* style = kx_kova_KOVA_DrawStyle.begin();
  return kx_kova_MouseIn_Centered(x, y, side * style[kStyleScaleX], side * style[kStyleScaleY]);
}
