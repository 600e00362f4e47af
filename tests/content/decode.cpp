// Test-side decoders: the program's image decoder, stb_vorbis for Ogg, and a strict RIFF/WAVE
// reader that refuses anything but well-formed PCM.
#include "tests/content/decode.h"

#include "host/game.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

}  // namespace

DecodedSound DecodeWav(const std::string& path) {
  DecodedSound s;
  std::vector<uint8_t> b = ReadFile(path);
  if (b.size() < 12 || std::memcmp(&b[0], "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0)
    return s;
  if (Le(b, 4, 4) + 8 != b.size()) return s;  // the RIFF size must cover the file exactly
  int channels = 0, rate = 0, bits = 0;
  bool have_fmt = false;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    uint32_t size = Le(b, pos + 4, 4);
    size_t body = pos + 8;
    if (size > b.size() - body) return s;  // chunk runs past the end
    if (std::memcmp(&b[pos], "fmt ", 4) == 0) {
      if (size < 16 || Le(b, body, 2) != 1) return s;  // PCM only
      channels = static_cast<int>(Le(b, body + 2, 2));
      rate = static_cast<int>(Le(b, body + 4, 4));
      bits = static_cast<int>(Le(b, body + 14, 2));
      uint32_t block = Le(b, body + 12, 2);
      if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) ||
          block != static_cast<uint32_t>(channels * bits / 8) ||
          Le(b, body + 8, 4) != static_cast<uint32_t>(rate) * block)
        return s;
      have_fmt = true;
    } else if (std::memcmp(&b[pos], "data", 4) == 0) {
      if (!have_fmt || size % (channels * bits / 8) != 0) return s;
      s.channels = channels;
      s.rate = rate;
      s.bits = bits;
      size_t count = size / (bits / 8);
      s.samples.resize(count);
      for (size_t i = 0; i < count; ++i)
        s.samples[i] = bits == 16
                           ? static_cast<int16_t>(Le(b, body + 2 * i, 2))
                           : static_cast<int16_t>((static_cast<int>(b[body + i]) - 128) << 8);
      return s;
    }
    pos = body + size + (size & 1);
  }
  return s;
}

DecodedSound DecodeOgg(const std::string& path) {
  DecodedSound s;
  int channels = 0, rate = 0;
  short* out = nullptr;
  int frames = stb_vorbis_decode_filename(path.c_str(), &channels, &rate, &out);
  if (frames <= 0 || !out) return s;
  s.channels = channels;
  s.rate = rate;
  s.bits = 16;
  s.samples.assign(out, out + static_cast<size_t>(frames) * channels);
  std::free(out);
  return s;
}
