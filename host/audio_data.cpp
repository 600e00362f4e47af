// Sound files to PCM: the RIFF/WAVE reader, the Ogg Vorbis decoder and the choice between them
// by file name that the hosts' LoadAudioData share (stb_vorbis, linked from the system's libstb).
#include "host/audio_data.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/glfw_game.h"
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace {

// The largest block of samples one OpenAL buffer takes (its byte count is an int).
constexpr int64_t kMaxBlockBytes = INT32_MAX;

// [SECTION] Byte sources of the RIFF reader

// Both sources know how many bytes remain, so every size read from the file is checked
// against what is really there before anything is allocated or skipped.
class MemorySource {
 public:
  MemorySource(const unsigned char* bytes, size_t size) : next_(bytes), left_(size) {}
  bool Read(void* out, uint64_t n) {
    if (n > left_) return false;
    if (n) std::memcpy(out, next_, n);
    next_ += n;
    left_ -= n;
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > left_) return false;
    next_ += n;
    left_ -= n;
    return true;
  }
  uint64_t Remaining() const { return left_; }

 private:
  const unsigned char* next_;
  uint64_t left_;
};

// The rest of an open file. Only a regular file has a size to check against; anything else
// reads as empty.
class FileSource {
 public:
  explicit FileSource(FILE* file) : file_(file) {
    struct stat info;
    const off_t at = ftello(file);
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && at >= 0 && at <= info.st_size)
      left_ = static_cast<uint64_t>(info.st_size - at);
  }
  bool Read(void* out, uint64_t n) {
    if (n > left_) return false;
    if (std::fread(out, 1, n, file_) != n) {
      left_ = 0;  // the file shrank or failed under us: nothing more is trusted
      return false;
    }
    left_ -= n;
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > left_ || fseeko(file_, static_cast<off_t>(n), SEEK_CUR) != 0) return false;
    left_ -= n;
    return true;
  }
  uint64_t Remaining() const { return left_; }

 private:
  FILE* file_;
  uint64_t left_ = 0;
};

// [SECTION] The RIFF/WAVE reader

constexpr int kWaveFormatPcm = 1;  // integer PCM; 3 (float) and the rest are refused
constexpr uint32_t kFmtFieldBytes = 16;

uint32_t Le32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}
int Le16(const unsigned char* b) { return b[0] | b[1] << 8; }
bool IdIs(const unsigned char* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

// The header, then the "fmt " chunk (which must come first), then chunks until "data".
template <class Source>
unsigned char* ReadWav(Source& in, int* length, int* channels, int* format, int* hertz) {
  unsigned char head[12];  // "RIFF", its size (ignored), "WAVE"
  if (!in.Read(head, sizeof head) || !IdIs(head, "RIFF") || !IdIs(head + 8, "WAVE")) return nullptr;
  unsigned char chunk[8];  // id, size in bytes
  if (!in.Read(chunk, sizeof chunk) || !IdIs(chunk, "fmt ")) return nullptr;
  const uint32_t fmt_size = Le32(chunk + 4);
  // Tag, channels, rate, byte rate (ignored), block align (ignored), bits per sample; a
  // longer chunk's extra bytes are skipped.
  unsigned char fmt[kFmtFieldBytes];
  if (fmt_size < kFmtFieldBytes || !in.Read(fmt, sizeof fmt) || !in.Skip(fmt_size - sizeof fmt))
    return nullptr;
  const int tag = Le16(fmt);
  const int channel_count = Le16(fmt + 2);
  const uint32_t rate = Le32(fmt + 4);
  const int bits = Le16(fmt + 14);
  // Without a channel or a whole number of bytes per sample the data cannot be counted in
  // frames.
  if (tag != kWaveFormatPcm || channel_count == 0 || bits == 0 || bits % 8 != 0) return nullptr;
  const int bytes_per_sample = bits / 8;

  // Every pass consumes at least the 8 bytes of a chunk header, so this ends with the file.
  for (;;) {
    if (!in.Read(chunk, sizeof chunk)) return nullptr;  // no "data" chunk
    const uint32_t size = Le32(chunk + 4);
    if (!IdIs(chunk, "data")) {
      // Skipped by exactly its size: no pad byte follows an odd size here.
      if (!in.Skip(size)) return nullptr;
      continue;
    }
    if (size > in.Remaining() || size > kMaxBlockBytes) return nullptr;
    auto* data = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (!data) return nullptr;
    if (!in.Read(data, size)) {
      std::free(data);
      return nullptr;
    }
    *length = static_cast<int>(size / (static_cast<uint32_t>(bytes_per_sample) * channel_count));
    *channels = channel_count;
    *format = bytes_per_sample;
    *hertz = static_cast<int>(rate);
    return data;
  }
}

}  // namespace

unsigned char* LoadWAVBytes(const unsigned char* bytes, size_t size, int* length, int* channels,
                            int* format, int* hertz) {
  MemorySource in(bytes, size);
  return ReadWav(in, length, channels, format, hertz);
}

unsigned char* LoadWAV(FILE* file, int* length, int* channels, int* format, int* hertz) {
  FileSource in(file);
  return ReadWav(in, length, channels, format, hertz);
}

// [SECTION] The Ogg Vorbis decoder

unsigned char* LoadOGG(FILE* file, int* length, int* channels, int* format, int* hertz) {
  int error = 0;
  stb_vorbis* stream = stb_vorbis_open_file(file, 0, &error, nullptr);
  if (!stream) return nullptr;
  const stb_vorbis_info info = stb_vorbis_get_info(stream);
  const int64_t channel_count = info.channels;
  if (channel_count <= 0) {
    stb_vorbis_close(stream);
    return nullptr;
  }
  // One decode gives at most half of Vorbis's longest block (8192 samples) per channel, so at
  // least this much room is kept free before each.
  constexpr int64_t kFrameRoom = 4096;
  const int64_t frame_bytes = channel_count * 2;
  const int64_t max_frames = kMaxBlockBytes / frame_bytes;
  int64_t capacity = kFrameRoom;  // frames
  int64_t frames = 0;
  auto* pcm = static_cast<short*>(std::malloc(capacity * frame_bytes));
  while (pcm) {
    if (capacity - frames < kFrameRoom) {
      const int64_t grown = capacity * 2 < max_frames ? capacity * 2 : max_frames;
      void* bigger =
          grown - frames >= kFrameRoom ? std::realloc(pcm, grown * frame_bytes) : nullptr;
      if (!bigger) {
        // Out of memory, or longer than one buffer can hold.
        std::free(pcm);
        pcm = nullptr;
        break;
      }
      pcm = static_cast<short*>(bigger);
      capacity = grown;
    }
    const int got = stb_vorbis_get_frame_short_interleaved(
        stream, static_cast<int>(channel_count), pcm + frames * channel_count,
        static_cast<int>((capacity - frames) * channel_count));
    if (got <= 0) break;
    frames += got;
  }
  stb_vorbis_close(stream);
  if (!pcm) return nullptr;
  *length = static_cast<int>(frames);
  *channels = static_cast<int>(channel_count);
  *format = 2;
  *hertz = static_cast<int>(info.sample_rate);
  return reinterpret_cast<unsigned char*>(pcm);
}

// [SECTION] Decoding by file name

unsigned char* KXDecodeAudioFile(FILE* file, const String& path, int* length, int* channels,
                                 int* format, int* hertz) {
  if (!file) return nullptr;
  // The extension decides the decoder, in any letter case.
  const String lower = path.ToLower();
  unsigned char* data = nullptr;
  if (lower.EndsWith(String(".wav"))) {
    data = LoadWAV(file, length, channels, format, hertz);
  } else if (lower.EndsWith(String(".ogg"))) {
    data = LoadOGG(file, length, channels, format, hertz);
  }
  std::fclose(file);
  if (data) gc_ext_malloced(int64_t{*length} * *channels * *format);
  return data;
}

unsigned char* KXGlfwGame::LoadAudioData(String path, int* length, int* channels, int* format,
                                         int* hertz) {
  return KXDecodeAudioFile(OpenFile(path, String("rb")), path, length, channels, format, hertz);
}
