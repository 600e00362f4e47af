// Test-side decoders: images and sounds through the program's own image, WAV and Ogg loaders.
#include "tests/content/decode.h"

#include "host/game.h"

#include <cstdio>
#include <cstdlib>

#include "host/audio_data.h"

// Through the program's own image decoder; pixels of fewer channels are widened to RGBA.
DecodedImage DecodeImage(const std::string& path) {
  DecodedImage img;
  int w = 0, h = 0, depth = 0;
  unsigned char* px = KXDecodeImageFile(std::fopen(path.c_str(), "rb"), &w, &h, &depth);
  if (!px) return img;
  img.width = w;
  img.height = h;
  img.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    const unsigned char* in = px + i * depth;
    uint8_t* out = &img.rgba[i * 4];
    const bool grey = depth < 3;
    out[0] = in[0];
    out[1] = grey ? in[0] : in[1];
    out[2] = grey ? in[0] : in[2];
    out[3] = depth == 2 ? in[1] : depth == 4 ? in[3] : 255;
  }
  std::free(px);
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
