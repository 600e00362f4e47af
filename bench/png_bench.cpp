// The PNG decoders Debian offers, side by side on the game's largest sheet (522/menu.png,
// 2048 x 2048 RGBA) held in memory: libspng and libpng, each decoding to 8-bit RGBA as the
// image loader does, and the stb_image snapshot the content generator still uses, for
// reference. The loader uses the faster of the first two.
//   build/bench/png_bench
#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string& Sheet() {
  static const std::string bytes = [] {
    std::ifstream in(KX_PROGRAM_DIR "/data/522/menu.png", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

void BM_Spng(benchmark::State& state) {
  const std::string& png = Sheet();
  std::vector<unsigned char> out;
  for (auto _ : state) {
    spng_ctx* ctx = spng_ctx_new(0);
    size_t size = 0;
    const bool ok = ctx && spng_set_png_buffer(ctx, png.data(), png.size()) == 0 &&
                    spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0 &&
                    (out.resize(size), true) &&
                    spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    spng_ctx_free(ctx);
    if (!ok) {
      state.SkipWithError("libspng failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Spng)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Libpng(benchmark::State& state) {
  const std::string& png = Sheet();
  std::vector<unsigned char> out;
  for (auto _ : state) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_memory(&image, png.data(), png.size()) != 0;
    if (ok) {
      image.format = PNG_FORMAT_RGBA;
      out.resize(PNG_IMAGE_SIZE(image));
      ok = png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
    }
    png_image_free(&image);
    if (!ok) {
      state.SkipWithError("libpng failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_StbImage(benchmark::State& state) {
  const std::string& png = Sheet();
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    unsigned char* pixels =
        stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                              static_cast<int>(png.size()), &w, &h, &n, 4);
    if (!pixels) {
      state.SkipWithError("stb_image failed");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}
BENCHMARK(BM_StbImage)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
