// Test-side decoders: stb_image for images; sounds through the program's own WAV and Ogg
// loaders.
#include "tests/content/decode.h"

#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>

#include "host/audio_data.h"

DecodedImage DecodeImage(const std::string& path) {
  DecodedImage img;
  int w, h, n;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!px) return img;
  img.width = w;
  img.height = h;
  img.rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return img;
}

namespace {

// A file through one of the program's own sound loaders, with the samples widened to 16 bits
// (8-bit WAV data is unsigned, centred on 128).
using Loader = unsigned char* (*)(FILE*, int*, int*, int*, int*);

DecodedSound Decode(const std::string& path, Loader load) {
  DecodedSound s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  int frames = 0, channels = 0, bytes = 0, rate = 0;
  unsigned char* data = load(f, &frames, &channels, &bytes, &rate);
  std::fclose(f);
  if (!data) return s;
  if (bytes == 1 || bytes == 2) {
    s.channels = channels;
    s.rate = rate;
    s.bits = bytes * 8;
    const size_t count = static_cast<size_t>(frames) * channels;
    s.samples.resize(count);
    for (size_t i = 0; i < count; ++i)
      s.samples[i] = bytes == 2 ? static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8)
                                : static_cast<int16_t>((data[i] - 128) << 8);
  }
  std::free(data);
  return s;
}

}  // namespace

DecodedSound DecodeWav(const std::string& path) { return Decode(path, LoadWAV); }

DecodedSound DecodeOgg(const std::string& path) { return Decode(path, LoadOGG); }
