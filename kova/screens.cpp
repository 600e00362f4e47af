// What the framework's screens share; each screen has a file of its own.
#include "kova/screen_parts.h"

#include "app/app.h"
#include "kova/draw.h"

namespace {
constexpr int kTile = 64;          // the tile grid's pitch, units
constexpr int kTileColumns = 16;   // columns -1..14
constexpr int kTileRows = 15;      // rows 0..14
constexpr int kDriftDivisor = 64;  // clock milliseconds per unit of drift and of colour turn
constexpr float kTileAlpha = 0.2f;
constexpr float kBackgroundBrightness = 0.4f;
}  // namespace

String KovaPairText(int a, int b) { return String(a) + String(":") + String(b); }

String KovaNumberText(int a, int) { return String(a); }

void KovaTileBackground() {
  const int t = kx_app_Millisecs() / kDriftDivisor;
  kx_kova_BGRot(static_cast<float>(t), 1, kBackgroundBrightness);
  int drift = t % kTile;
  if (drift < 0) drift += kTile;
  kx_kova_ResetDraw();
  kx_kova_Alpha(kTileAlpha);
  for (int i = -1; i < kTileColumns - 1; ++i) {
    for (int j = 0; j < kTileRows; ++j) {
      kx_kova_DrawImg(kOptionSheet, static_cast<float>(kTile * i + drift),
                      static_cast<float>(kTile * j - drift), kTileFrame);
    }
  }
  kx_kova_ResetDraw();
}
