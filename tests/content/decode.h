// Decoders the content tests read the data folder with, each behind one small function: the
// sounds go through the program's own loaders, and the program's image loader can take the
// images' place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Straight 8-bit RGBA, rows top to bottom.
struct DecodedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool ok() const { return width > 0 && height > 0; }
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Interleaved 16-bit samples.
struct DecodedSound {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;
  bool ok() const { return channels > 0 && rate > 0 && !samples.empty(); }
  size_t frames() const { return channels ? samples.size() / channels : 0; }
  double seconds() const { return rate ? static_cast<double>(frames()) / rate : 0; }
};

DecodedImage DecodeImage(const std::string& path);
DecodedSound DecodeWav(const std::string& path);  // PCM RIFF/WAVE, 8 or 16 bits
DecodedSound DecodeOgg(const std::string& path);
