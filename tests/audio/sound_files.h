// Sound files for the audio tests: RIFF/WAVE bytes built field by field and chunk by chunk,
// sine tones, Ogg files from the content generator's encoder, and a temporary folder to put
// them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// [SECTION] RIFF/WAVE bytes
std::string Le16(int value);
std::string Le32(uint32_t value);
// Id, size and body, with no pad byte after an odd size.
std::string Chunk(const std::string& id, const std::string& body);
// The 16 bytes of a "fmt " chunk; the byte rate and block align follow from the rest.
std::string FmtBody(int tag, int channels, int rate, int bits);
// "RIFF", the size of the rest, "WAVE", then the chunks.
std::string Riff(const std::string& chunks);
// A plain PCM file: a 16-byte "fmt " chunk and the data.
std::string PcmWav(int channels, int rate, int bits, const std::string& data);

// [SECTION] Tones
// `frames` frames of sine tones, one frequency (Hz) per channel, at `amplitude` (0..1) of
// full scale, as 16-bit little-endian bytes (or unsigned 8-bit when bits is 8).
std::string ToneBytes(const std::vector<double>& hertz, int rate, int frames, int bits,
                      double amplitude = 0.5);
// The same tones as interleaved floats, for the Ogg encoder.
std::vector<float> ToneFloats(const std::vector<double>& hertz, int rate, int frames,
                              double amplitude = 0.5);

// [SECTION] Files
// The whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // Writes the bytes to the named file and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // An Ogg Vorbis file of the tones; empty when the encoder fails.
  std::string WriteOgg(const std::string& name, const std::vector<double>& hertz, int rate,
                       int frames) const;

 private:
  std::string path_;
};
