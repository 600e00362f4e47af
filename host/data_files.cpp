// Opening data files only when they are regular files of a bounded size, the one-line reports
// of files that cannot be used, and decoding a data file by its kind.
#include "host/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/audio_data.h"
#include "host/game.h"
#include "host/platform.h"
#include "runtime/gc.h"

namespace {

std::atomic<int> image_side_limit{16384};

std::string Mebibytes(int64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

void KXSetImageSideLimit(int pixels) {
  if (pixels > 0) image_side_limit.store(pixels, std::memory_order_relaxed);
}

int KXImageSideLimit() { return image_side_limit.load(std::memory_order_relaxed); }

// [SECTION] Files

FILE* KXOpenForReading(const std::string& file_path, int64_t max_bytes, std::string* problem) {
  auto fail = [problem](const std::string& why) -> FILE* {
    if (problem) *problem = why;
    return nullptr;
  };
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come. The flag is
  // dropped again once the file is known to be regular, where it means nothing anyway.
  const int fd = open(file_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    return fail(error == ENOENT ? std::string(kFileMissing)
                                : "cannot be opened: " + KXErrorText(error));
  }
  struct stat info;
  std::string why;
  if (fstat(fd, &info) != 0) {
    why = "cannot be read: " + KXErrorText(errno);
  } else if (!S_ISREG(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file";
  } else if (info.st_size > max_bytes) {
    why = "larger than " + Mebibytes(max_bytes) + " (" + std::to_string(info.st_size) + " bytes)";
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    why = "cannot be read: " + KXErrorText(errno);
  }
  FILE* file = why.empty() ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    if (why.empty()) why = "cannot be read: " + KXErrorText(errno);
    close(fd);
    return fail(why);
  }
  return file;
}

bool KXReadRest(FILE* file, int64_t max_bytes, std::string* bytes, std::string* problem) {
  struct stat info;
  const off_t at = ftello(file);
  std::string why;
  if (fstat(fileno(file), &info) != 0 || at < 0) {
    why = "cannot be read: " + KXErrorText(errno);
  } else if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
  } else if (info.st_size - at > max_bytes) {
    why = "larger than " + Mebibytes(max_bytes) + " (" + std::to_string(info.st_size) + " bytes)";
  } else {
    const size_t size = info.st_size > at ? static_cast<size_t>(info.st_size - at) : 0;
    bytes->resize(size);
    // A read error ends the read early; what was read is used.
    bytes->resize(size ? std::fread(bytes->data(), 1, size, file) : 0);
  }
  std::fclose(file);
  if (!why.empty() && problem) *problem = why;
  return why.empty();
}

bool KXReadWholeFile(const std::string& file_path, int64_t max_bytes, std::string* bytes,
                     std::string* problem) {
  FILE* file = KXOpenForReading(file_path, max_bytes, problem);
  return file && KXReadRest(file, max_bytes, bytes, problem);
}

// [SECTION] Reports

std::string KXShownPath(const String& path) {
  static const String kScheme("tandem://");
  return KXFileNameBytes(path.StartsWith(kScheme) ? path.Slice(kScheme.Length()) : path);
}

void KXReportFileProblem(const String& path, const std::string& problem) {
  const std::string line = "slingward: " + KXShownPath(path) + ": " + problem + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// [SECTION] Data files by kind

bool KXSoundKind(const String& path, KXDataKind* kind) {
  const String lower = path.ToLower();
  if (lower.EndsWith(String(".wav"))) {
    *kind = KXDataKind::kWav;
  } else if (lower.EndsWith(String(".ogg"))) {
    *kind = KXDataKind::kOgg;
  } else {
    return false;
  }
  return true;
}

namespace {

// Refuses decoded sound that holds nothing to hear, and notes sound in a layout OpenAL has no
// format for (it is still handed over, and plays nothing).
bool PlayableSound(KXDecodedFile& out) {
  std::string why;
  if (out.hertz <= 0) {
    why = "damaged sound file: a rate of " + std::to_string(out.hertz) + " Hz";
  } else if (out.length <= 0) {
    why = "no sound in it";
  } else if (out.channels != 1 && out.channels != 2) {
    out.problem = std::to_string(out.channels) + " channels: only mono and stereo sound plays";
  } else if (out.format != 1 && out.format != 2) {
    out.problem = std::to_string(out.format * 8) + "-bit samples: only 8- and 16-bit sound plays";
  }
  if (why.empty()) return true;
  std::free(out.data);
  out.data = nullptr;
  out.problem = why;
  return false;
}

}  // namespace

KXDecodedFile KXDecodeDataFile(const std::string& file_path, KXDataKind kind) {
  KXDecodedFile out;
  std::string bytes;
  if (!KXReadWholeFile(file_path, kMaxDataFileBytes, &bytes, &out.problem)) return out;
  if (bytes.empty()) {
    out.problem = "empty file";
    return out;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  int64_t decoded = 0;
  switch (kind) {
    case KXDataKind::kImage:
      out.data = KXDecodePng(b, bytes.size(), &out.width, &out.height, &out.depth, &out.problem);
      decoded = int64_t{out.width} * out.height * out.depth;
      break;
    case KXDataKind::kWav:
    case KXDataKind::kOgg:
      out.data = kind == KXDataKind::kWav
                     ? LoadWAVBytes(b, bytes.size(), &out.length, &out.channels, &out.format,
                                    &out.hertz, &out.problem)
                     : LoadOGGBytes(b, bytes.size(), &out.length, &out.channels, &out.format,
                                    &out.hertz, &out.problem);
      if (out.data && !PlayableSound(out)) return out;
      decoded = int64_t{out.length} * out.channels * out.format;
      break;
  }
  if (out.data) gc_ext_malloced(decoded);
  return out;
}
