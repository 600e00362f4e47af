// Sound files for the audio tests.
#include "tests/audio/sound_files.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/contentgen/ogg_writer.h"

// [SECTION] RIFF/WAVE bytes

std::string Le16(int value) {
  // Writes the low byte first, so 0x1234 becomes the bytes 0x34, 0x12; anything above 16 bits is
  // dropped by the masks.
  return {static_cast<char>(value & 255), static_cast<char>((value >> 8) & 255)};
}

// Low half then high half, so 44100 (0xAC44) becomes 44 AC 00 00.
std::string Le32(uint32_t value) { return Le16(value & 0xffff) + Le16(value >> 16); }

std::string Chunk(const std::string& id, const std::string& body) {
  // The size counts only the body, not the 8 bytes of id and size before it.
  return id + Le32(static_cast<uint32_t>(body.size())) + body;
}

std::string FmtBody(int tag, int channels, int rate, int bits) {
  // Bytes per frame: stereo 16-bit gives 2 * 16 / 8 = 4, so at 44100 Hz the byte rate is 176400.
  const int block = channels * bits / 8;
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * block) + Le16(block) + Le16(bits);
}

std::string Riff(const std::string& chunks) {
  // The size covers "WAVE" (4 bytes) and the chunks, but not "RIFF" or the size field itself.
  return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string PcmWav(int channels, int rate, int bits, const std::string& data) {
  return Riff(Chunk("fmt ", FmtBody(1, channels, rate, bits)) + Chunk("data", data));
}

// [SECTION] Tones

std::vector<float> ToneFloats(const std::vector<double>& hertz, int rate, int frames,
                              double amplitude) {
  std::vector<float> out;
  // One float per frequency per frame, interleaved: frame i holds channel 0, then channel 1, and
  // so on.
  out.reserve(static_cast<size_t>(frames) * hertz.size());
  for (int i = 0; i < frames; ++i) {
    for (double f : hertz)
      out.push_back(static_cast<float>(amplitude * std::sin(2 * M_PI * f * i / rate)));
  }
  return out;
}

std::string ToneBytes(const std::vector<double>& hertz, int rate, int frames, int bits,
                      double amplitude) {
  std::string out;
  for (float v : ToneFloats(hertz, rate, frames, amplitude)) {
    if (bits == 8) {
      // Unsigned and centred on 128: v = 0.5 gives 128 + lround(63.5) = 192, and v = -0.5 gives
      // 64.
      out += static_cast<char>(128 + std::lround(v * 127));
    } else {
      // Any bits other than 8 gives signed 16-bit. The mask keeps two's complement, so v = -0.5
      // gives -16384, that is 0xC000, written as 00 C0.
      out += Le16(static_cast<int>(std::lround(v * 32767)) & 0xffff);
    }
  }
  return out;
}

// [SECTION] Files

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads up to the end of the stream; a file that did not open yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
  // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer.
  std::string tmpl = (std::filesystem::temp_directory_path() / "audio-test-XXXXXX").string();
  // path_ is set only when the folder was made.
  if (mkdtemp(tmpl.data())) path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing. The empty check skips removal when
  // mkdtemp failed.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = Path(name);
  // The temporary stream flushes and closes at the end of this statement, so the file is complete
  // before the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string TempDir::WriteOgg(const std::string& name, const std::vector<double>& hertz, int rate,
                              int frames) const {
  const std::string path = Path(name);
  // One channel per frequency.
  const int channels = static_cast<int>(hertz.size());
  return cg::WriteOgg(path, ToneFloats(hertz, rate, frames), channels, rate, "test tone") ? path
                                                                                          : "";
}
