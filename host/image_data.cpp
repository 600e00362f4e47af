// Image files decoded to pixels for the renderer's surfaces.
#include <stb/stb_image.h>

#include <cstdio>

#include "host/glfw_game.h"
#include "runtime/gc.h"

namespace {
// Larger images are refused before any pixel memory is spent on them: no texture this
// program makes needs more, and a damaged header must not ask for gigabytes.
constexpr int kMaxImageSide = 16384;
}  // namespace

unsigned char* KXDecodeImageFile(FILE* file, int* width, int* height, int* depth) {
  if (!file) return nullptr;
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = nullptr;
  if (stbi_info_from_file(file, &w, &h, &n) && w > 0 && h > 0 && w <= kMaxImageSide &&
      h <= kMaxImageSide) {
    pixels = stbi_load_from_file(file, &w, &h, &n, 0);  // the file's own channel count
  }
  std::fclose(file);
  if (!pixels) return nullptr;
  *width = w;
  *height = h;
  *depth = n;
  gc_ext_malloced(int64_t{w} * h * n);
  return pixels;
}

unsigned char* KXGlfwGame::LoadImageData(String path, int* width, int* height, int* depth) {
  return KXDecodeImageFile(OpenFile(path, String("rb")), width, height, depth);
}
