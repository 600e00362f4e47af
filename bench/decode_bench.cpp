// What the game's own data files cost to load through the host: the largest sheet (the menu,
// 2048 x 2048 RGBA) decoded to pixels, and the tune decoded to PCM, each a whole load from the
// file as the loading screen and the first game's start ask for it.
//   build/bench/decode_bench
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "host/headless_game.h"

namespace {

KXHeadlessGame* Host() {
  static KXHeadlessGame* host = [] {
    gc_init();
    auto* h = new KXHeadlessGame(640, 480);
    h->SetProgramFolder(KX_PROGRAM_DIR);
    return h;
  }();
  return host;
}

void BM_LoadMenuSheet(benchmark::State& state) {
  const String path("tandem://data/522/menu.png");
  for (auto _ : state) {
    int width = 0, height = 0, depth = 0;
    unsigned char* pixels = Host()->LoadImageData(path, &width, &height, &depth);
    if (!pixels) {
      state.SkipWithError("522/menu.png did not load");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
}
BENCHMARK(BM_LoadMenuSheet)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_LoadTune(benchmark::State& state) {
  const String path("tandem://data/522/sfx/Retaliation.ogg");
  for (auto _ : state) {
    int length = 0, channels = 0, format = 0, hertz = 0;
    unsigned char* pcm = Host()->LoadAudioData(path, &length, &channels, &format, &hertz);
    if (!pcm) {
      state.SkipWithError("522/sfx/Retaliation.ogg did not load");
      break;
    }
    benchmark::DoNotOptimize(pcm);
    std::free(pcm);
  }
}
BENCHMARK(BM_LoadTune)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
