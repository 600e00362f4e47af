// Sound files to PCM: the RIFF/WAVE reader and the Ogg Vorbis decoder (libvorbisfile, reading
// from bytes already in memory), whole or a piece at a time.
#include "host/audio_data.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/data_files.h"
#include "host/game.h"

// Only the callbacks given here are used; the library's own tables would be unused copies.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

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
unsigned char* ReadWav(Source& in, int* length, int* channels, int* format, int* hertz,
                       std::string* problem) {
  auto fail = [problem](const char* why) -> unsigned char* {
    if (problem) *problem = why;
    return nullptr;
  };
  unsigned char head[12];  // "RIFF", its size (ignored), "WAVE"
  if (!in.Read(head, sizeof head) || !IdIs(head, "RIFF") || !IdIs(head + 8, "WAVE"))
    return fail("not a WAV file");
  unsigned char chunk[8];  // id, size in bytes
  if (!in.Read(chunk, sizeof chunk) || !IdIs(chunk, "fmt "))
    return fail("damaged WAV file: its format chunk does not come first");
  const uint32_t fmt_size = Le32(chunk + 4);
  // Tag, channels, rate, byte rate (ignored), block align (ignored), bits per sample; a
  // longer chunk's extra bytes are skipped.
  unsigned char fmt[kFmtFieldBytes];
  if (fmt_size < kFmtFieldBytes || !in.Read(fmt, sizeof fmt) || !in.Skip(fmt_size - sizeof fmt))
    return fail("damaged WAV file: its format chunk is cut short");
  const int tag = Le16(fmt);
  const int channel_count = Le16(fmt + 2);
  const uint32_t rate = Le32(fmt + 4);
  const int bits = Le16(fmt + 14);
  if (tag != kWaveFormatPcm)
    return fail("not a PCM WAV file (its samples are compressed or float)");
  // Without a channel or a whole number of bytes per sample the data cannot be counted in
  // frames.
  if (channel_count == 0 || bits == 0 || bits % 8 != 0)
    return fail("damaged WAV file: no channels, or samples of no whole number of bytes");
  const int bytes_per_sample = bits / 8;

  // Every pass consumes at least the 8 bytes of a chunk header, so this ends with the file.
  for (;;) {
    if (!in.Read(chunk, sizeof chunk)) return fail("damaged WAV file: it has no data chunk");
    const uint32_t size = Le32(chunk + 4);
    if (!IdIs(chunk, "data")) {
      // Skipped by exactly its size: no pad byte follows an odd size here.
      if (!in.Skip(size)) return fail("damaged WAV file: a chunk runs past its end");
      continue;
    }
    if (size > in.Remaining() || size > kMaxBlockBytes)
      return fail("damaged WAV file: its data chunk runs past its end");
    auto* data = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (!data) return fail("out of memory");
    if (!in.Read(data, size)) {
      std::free(data);
      return fail("cannot be read");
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
                            int* format, int* hertz, std::string* problem) {
  MemorySource in(bytes, size);
  return ReadWav(in, length, channels, format, hertz, problem);
}

unsigned char* LoadWAV(FILE* file, int* length, int* channels, int* format, int* hertz) {
  FileSource in(file);
  return ReadWav(in, length, channels, format, hertz, nullptr);
}

// [SECTION] The Ogg Vorbis decoder

namespace {

// The bytes libvorbisfile reads through its callbacks: a stream with no seeking, so the file
// is decoded front to back once and never searched.
struct OggBytes {
  const unsigned char* next;
  size_t left;
};

size_t ReadOggBytes(void* out, size_t size, size_t count, void* source) {
  auto* in = static_cast<OggBytes*>(source);
  if (size == 0) return 0;
  const size_t items = std::min(count, in->left / size);
  std::memcpy(out, in->next, items * size);
  in->next += items * size;
  in->left -= items * size;
  return items;
}

// Why a stream did not open. The decoder says "not Vorbis" also for an Ogg file whose
// headers are cut short or damaged, so a file that starts as Ogg is called damaged.
const char* OpenProblem(int error, const unsigned char* bytes, size_t size) {
  if (error == OV_EVERSION) return "a Vorbis version this decoder does not know";
  if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0)
    return "damaged Ogg Vorbis file: its headers do not decode";
  return "not an Ogg Vorbis file";
}

}  // namespace

// One pass of libvorbisfile over bytes it does not own, front to back: what both the whole
// decode and the stream read with, so that both give the same samples.
struct KXOggDecoder {
  OggBytes in{nullptr, 0};
  OggVorbis_File file;
  bool open = false;
  int channels = 0;
  long rate = 0;

  ~KXOggDecoder() { Close(); }
  void Close() {
    if (open) ov_clear(&file);
    open = false;
  }
  // Opens the stream at its first frame; false with the reason in `problem` (may be null).
  bool Open(const unsigned char* bytes, size_t size, std::string* problem) {
    Close();
    in = OggBytes{bytes, size};
    const ov_callbacks callbacks = {ReadOggBytes, nullptr, nullptr, nullptr};
    // A failed open has already released what it made.
    if (const int error = ov_open_callbacks(&in, &file, nullptr, 0, callbacks); error < 0) {
      if (problem) *problem = OpenProblem(error, bytes, size);
      return false;
    }
    open = true;
    const vorbis_info* info = ov_info(&file, -1);
    channels = info ? info->channels : 0;
    rate = info ? info->rate : 0;
    if (channels <= 0 || rate <= 0 || rate > INT32_MAX) {
      Close();
      if (problem) *problem = "damaged Ogg Vorbis file: no channels or no rate";
      return false;
    }
    return true;
  }
  // Decodes the next samples into `out` (room for `bytes`, a whole number of frames): how many
  // bytes it wrote, 0 at the end. The end is also where damage stops the decoder, and where a
  // chained stream's next link changes its channels or rate (only the first link is kept).
  long Read(unsigned char* out, int bytes) {
    while (open) {
      int section = 0;
      const long got = ov_read(&file, reinterpret_cast<char*>(out), bytes, /*bigendianp=*/0,
                               /*word=*/2, /*sgned=*/1, &section);
      if (got == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
      if (got <= 0) break;
      const vorbis_info* now = ov_info(&file, -1);
      if (!now || now->channels != channels || now->rate != rate) break;
      return got;
    }
    return 0;
  }
};

unsigned char* LoadOGGBytes(const unsigned char* bytes, size_t size, int* length, int* channels,
                            int* format, int* hertz, std::string* problem, int64_t max_bytes) {
  auto fail = [problem](const std::string& why) -> unsigned char* {
    if (problem) *problem = why;
    return nullptr;
  };
  KXOggDecoder decoder;
  if (!decoder.Open(bytes, size, problem)) return nullptr;
  const int channel_count = decoder.channels;

  // One read gives at most one block of a channel (4096 frames at most); at least that much
  // room is kept free before each.
  const int64_t frame_bytes = int64_t{channel_count} * 2;
  const int64_t room_bytes = 4096 * frame_bytes;
  const int64_t cap = std::min<int64_t>(max_bytes, kMaxBlockBytes) / frame_bytes * frame_bytes;
  int64_t capacity = 0, used = 0;
  unsigned char* pcm = nullptr;
  std::string why;
  for (;;) {
    if (capacity - used < room_bytes) {
      const int64_t grown = std::min(std::max(capacity * 2, room_bytes * 4), cap);
      if (grown - used < frame_bytes) {
        why = "decodes to more than " +
              (max_bytes % (1 << 20) ? std::to_string(max_bytes) + " bytes"
                                     : std::to_string(max_bytes >> 20) + " MiB") +
              " of sound";
        break;
      }
      auto* bigger = static_cast<unsigned char*>(std::realloc(pcm, grown));
      if (!bigger) {
        why = "out of memory";
        break;
      }
      pcm = bigger;
      capacity = grown;
    }
    const int want =
        static_cast<int>(std::min<int64_t>(capacity - used, INT32_MAX) / frame_bytes * frame_bytes);
    const long got = decoder.Read(pcm + used, want);
    if (got <= 0) break;
    used += got;
  }
  const long rate = decoder.rate;
  decoder.Close();
  if (!why.empty()) {
    std::free(pcm);
    return fail(why);
  }
  *length = static_cast<int>(used / frame_bytes);
  *channels = channel_count;
  *format = 2;
  *hertz = static_cast<int>(rate);
  // The room left over goes back (the block may wait a while to be taken); nothing decoded
  // still gives a block, so that null always means failure.
  auto* fitted = static_cast<unsigned char*>(std::realloc(pcm, used ? used : 1));
  return fitted ? fitted : pcm;
}

// [SECTION] Ogg Vorbis streams

KXOggStream::KXOggStream(std::shared_ptr<const std::string> bytes)
    : bytes_(std::move(bytes)), decoder_(std::make_unique<KXOggDecoder>()) {}

KXOggStream::~KXOggStream() = default;

std::unique_ptr<KXOggStream> KXOggStream::Open(std::shared_ptr<const std::string> bytes,
                                               std::string* problem) {
  if (!bytes || bytes->empty()) {
    if (problem) *problem = "empty file";
    return nullptr;
  }
  std::unique_ptr<KXOggStream> stream(new KXOggStream(std::move(bytes)));
  if (!stream->Rewind(problem)) return nullptr;
  return stream;
}

bool KXOggStream::Rewind(std::string* problem) {
  // Opened afresh, so that every pass gives exactly the samples of the first (and of a whole
  // decode): the stream has no seeking, and the headers are all there is to read again.
  return decoder_->Open(reinterpret_cast<const unsigned char*>(bytes_->data()), bytes_->size(),
                        problem);
}

int KXOggStream::Channels() const { return decoder_->channels; }

int KXOggStream::Hertz() const { return static_cast<int>(decoder_->rate); }

int KXOggStream::Read(int16_t* out, int frames) {
  const int frame_bytes = Channels() * 2;
  if (frames <= 0 || frame_bytes <= 0) return 0;
  auto* at = reinterpret_cast<unsigned char*>(out);
  const int64_t want = int64_t{frames} * frame_bytes;
  int64_t got = 0;
  while (got < want) {
    const long n =
        decoder_->Read(at + got, static_cast<int>(std::min<int64_t>(want - got, INT32_MAX)));
    if (n <= 0) break;
    got += n;
  }
  return static_cast<int>(got / frame_bytes);
}

std::unique_ptr<KXOggStream> KXOpenOggStream(const String& path,
                                             std::shared_ptr<const std::string>* bytes) {
  std::string problem;
  KXGame* host = KXGame::_game;
  const std::string file_path = host ? KXFileNameBytes(host->PathToFilePath(path)) : std::string();
  auto file = std::make_shared<std::string>();
  if (file_path.empty()) {
    problem = "not a path the program can open";
  } else {
    KXReadWholeFile(file_path, kMaxDataFileBytes, file.get(), &problem);
  }
  std::unique_ptr<KXOggStream> stream;
  if (problem.empty()) stream = KXOggStream::Open(file, &problem);
  if (!stream) {
    KXReportFileProblem(path, problem);
    return nullptr;
  }
  if (bytes) *bytes = std::move(file);
  return stream;
}

unsigned char* LoadOGG(FILE* file, int* length, int* channels, int* format, int* hertz) {
  // The rest of the file is read first (bounded as every data file is), then decoded from
  // memory; the caller's file stays open.
  struct stat info;
  const off_t at = ftello(file);
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || at < 0 ||
      info.st_size - at > kMaxDataFileBytes)
    return nullptr;
  std::string bytes(static_cast<size_t>(std::max<off_t>(info.st_size - at, 0)), '\0');
  bytes.resize(bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file));
  return LoadOGGBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), length,
                      channels, format, hertz, nullptr);
}
