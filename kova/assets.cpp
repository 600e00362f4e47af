// Image slots and the font.
#include "kova/assets.h"

#include "host/game.h"

namespace {
constexpr int kFontCell = 64;     // pixels, square
constexpr int kFontFrames = 128;  // character codes 32..159
}  // namespace

String kx_kova_AssetPath(int slot, String name, String extension) {
  const String folder =
      slot < kCommonSlots ? String(kx_kova_KOVA_GameNum) + String("/") : String("common/");
  return kx_data_FixDataPath(folder + name + extension);
}

int kx_kova_LoadImg(int slot, String name, int frameWidth, int frameHeight, int frameCount) {
  if (slot < 0 || slot >= kImageSlots) return 0;
  kx_kova_KOVA_ImgD[slot] = frameCount;
  kx_kova_KOVA_ImgW[slot] = float(frameWidth);
  kx_kova_KOVA_ImgH[slot] = float(frameHeight);
  kx_kova_KOVA_Img[slot] =
      kx_graphics_LoadImage2(kx_kova_AssetPath(slot, name, String(".png")), frameWidth, frameHeight,
                             frameCount, c_Image::CentreHandle);
  return 0;
}

int kx_kova_PreloadImg(int slot, String name) {
  if (slot < 0 || slot >= kImageSlots || !kx_graphics_device || !KXGame::_game) return 0;
  KXGame::_game->PreloadImageData(kx_kova_AssetPath(slot, name, String(".png")));
  return 0;
}

int kx_kova_LoadFont(int slot, String name) {
  if (slot < 0 || slot >= kImageSlots) return 0;
  kx_kova_KOVA_Img[slot] =
      kx_graphics_LoadImage2(kx_kova_AssetPath(slot, name, String(".png")), kFontCell, kFontCell,
                             kFontFrames, c_Image::CentreHandle);
  kx_kova_KOVA_ImgD[slot] = kFontFrames;
  kx_kova_KOVA_Font = slot;
  return 0;
}
