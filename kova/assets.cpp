// Image slots and the font.
#include "kova/assets.h"

#include "host/game.h"

namespace {
constexpr int kFontCell = 64;     // pixels, square
constexpr int kFontFrames = 128;  // character codes 32..159

// A slot's image of the file at `path`, with the file's own pixels, or null. A sheet loaded
// into a second slot (the emblem is both cut into tiles and drawn whole) shares its surface,
// and so its texture, instead of holding the same pixels twice.
c_Image* ImageOfFile(const String& path) {
  for (c_Image* image : kx_kova_KOVA_Img) {
    if (image && image->m_surface && image->m_surface->path == path) return image;
  }
  return nullptr;
}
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
  const String path = kx_kova_AssetPath(slot, name, String(".png"));
  if (c_Image* loaded = ImageOfFile(path)) {
    gxtkSurface* surface = loaded->m_surface;
    kx_kova_KOVA_Img[slot] = gc_new<c_Image>()->m_new()->p_Init2(
        surface, 0, 0, frameWidth, frameHeight, frameCount, c_Image::CentreHandle, nullptr, 0, 0,
        surface->Width(), surface->Height());
    return 0;
  }
  kx_kova_KOVA_Img[slot] =
      kx_graphics_LoadImage2(path, frameWidth, frameHeight, frameCount, c_Image::CentreHandle);
  return 0;
}

int kx_kova_PreloadImg(int slot, String name) {
  if (slot < 0 || slot >= kImageSlots || !kx_graphics_device || !KXGame::_game) return 0;
  const String path = kx_kova_AssetPath(slot, name, String(".png"));
  // A sheet another slot holds is not decoded again: its load shares that slot's surface (and
  // a decoded file nobody takes would wait for ever).
  if (!ImageOfFile(path)) KXGame::_game->PreloadImageData(path);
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
