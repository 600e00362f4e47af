// Program paths, whole-file loading, the persistent state file and the local date.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host/data_files.h"
#include "host/decode_ahead.h"
#include "host/game.h"
#include "host/platform.h"

namespace {

// Written in the working directory, not beside the executable.
const char kStateFile[] = "./.tandemstate";

}  // namespace

// [SECTION] Paths

String kx_data_FixDataPath(String path) {
  const int colon = path.Find(String(":/"));
  if (colon != -1 && path.Find(String("/")) == colon + 1) return path;
  if (path.StartsWith(String("./")) || path.StartsWith(String("/"))) return path;
  return String("tandem://data/") + path;
}

String KXMapFilePath(const String& path, const String& app_dir) {
  if (!path.StartsWith(String("tandem:"))) return path;
  static const struct {
    const char* prefix;  // all three are 14 or 18 units long
    const char* folder;
  } kRoots[] = {
      {"tandem://data/", "/data/"},
      {"tandem://internal/", "/internal/"},
      {"tandem://external/", "/external/"},
  };
  for (const auto& root : kRoots) {
    const String prefix(root.prefix);
    if (path.StartsWith(prefix)) return app_dir + String(root.folder) + path.Slice(prefix.Length());
  }
  return String();
}

namespace {

// The unit a byte that is not part of valid UTF-8 becomes: a lone low surrogate, which no
// decoded text contains, so the byte can be given back exactly.
constexpr char16_t kByteUnit = 0xDC00;
constexpr char16_t kFirstByteUnit = kByteUnit + 0x80, kLastByteUnit = kByteUnit + 0xFF;

// The code point of the well-formed UTF-8 sequence at bytes[0..n), or -1 (and *size untouched)
// when there is none: a stray or overlong sequence, a surrogate, or one cut short.
int32_t DecodeUtf8(const unsigned char* bytes, size_t n, size_t* size) {
  const unsigned lead = bytes[0];
  size_t extra;
  int32_t code, least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, code = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  if (extra >= n) return -1;
  for (size_t k = 1; k <= extra; ++k) {
    if ((bytes[k] & 0xC0) != 0x80) return -1;
    code = code << 6 | (bytes[k] & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  *size = extra + 1;
  return code;
}

}  // namespace

String KXFileNameString(const std::string& bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0, size = 1; i < bytes.size(); i += size) {
    size = 1;
    const int32_t code = b[i] < 0x80 ? b[i] : DecodeUtf8(b + i, bytes.size() - i, &size);
    if (code < 0) {
      units += static_cast<char16_t>(kByteUnit | b[i]);
    } else if (code < 0x10000) {
      units += static_cast<char16_t>(code);
    } else {
      units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return String(units.data(), static_cast<int>(units.size()));
}

std::string KXFileNameBytes(const String& name) {
  std::string out;
  out.reserve(static_cast<size_t>(name.Length()));
  const int n = name.Length();
  for (int i = 0; i < n; ++i) {
    const uint32_t unit = static_cast<uint32_t>(name[i]);
    if (unit >= kFirstByteUnit && unit <= kLastByteUnit) {
      out += static_cast<char>(unit & 0xFF);
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && name[i + 1] >= 0xDC00 &&
               name[i + 1] <= 0xDFFF) {
      // A surrogate pair: the four bytes of its character.
      const uint32_t code = 0x10000 + ((unit - 0xD800) << 10) + (name[++i] - 0xDC00u);
      for (const uint32_t byte : {0xF0 | code >> 18, 0x80 | (code >> 12 & 0x3F),
                                  0x80 | (code >> 6 & 0x3F), 0x80 | (code & 0x3F)}) {
        out += static_cast<char>(byte);
      }
    } else {
      String::AppendUtf8(out, name.Data() + i, 1);  // a lone surrogate as three bytes
    }
  }
  return out;
}

String KXExecutableFolder() {
  const std::string exe = KXExecutablePath();
  const size_t slash = exe.rfind('/');
  return KXFileNameString(exe.substr(0, slash == std::string::npos ? 0 : slash));
}

int readInt(FILE* file) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, file) != 4) return -1;
  return static_cast<int>(static_cast<unsigned>(b[0]) | static_cast<unsigned>(b[1]) << 8 |
                          static_cast<unsigned>(b[2]) << 16 | static_cast<unsigned>(b[3]) << 24);
}

// [SECTION] Files

namespace {

// Opens a file for writing as a C mode asks ('w' creates or truncates, 'a' creates or appends,
// "r+" updates an existing file), but only a regular file or a new one: a FIFO or a device is
// refused instead of waited on.
FILE* OpenForWriting(const std::string& file_path, const std::string& mode) {
  const bool update = mode.find('+') != std::string::npos;
  int flags = (update ? O_RDWR : O_WRONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (mode[0] != 'r') flags |= O_CREAT;
  if (mode[0] == 'a') flags |= O_APPEND;
  const int fd = open(file_path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat info;
  FILE* file = nullptr;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (mode[0] != 'w' || ftruncate(fd, 0) == 0) &&
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
    file = fdopen(fd, mode.c_str());
  }
  if (!file) close(fd);
  return file;
}

}  // namespace

FILE* KXGame::OpenFile(String path, String mode) {
  const String file_path = PathToFilePath(path);
  if (file_path.Length() == 0) return nullptr;
  const std::string how = mode.ToUtf8();
  if (how.empty()) return nullptr;
  if (how[0] == 'r' && how.find('+') == std::string::npos)
    return KXOpenForReading(KXFileNameBytes(file_path), INT64_MAX, nullptr);
  if (how[0] == 'r' || how[0] == 'w' || how[0] == 'a')
    return OpenForWriting(KXFileNameBytes(file_path), how);
  return nullptr;
}

unsigned char* KXReadFile(FILE* file, int* length) {
  if (!file) return nullptr;
  struct stat info;
  // Only regular files have a size to read up to; a directory or a device gives nothing.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > kMaxDataFileBytes) {
    std::fclose(file);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  auto* data = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  if (!data) {
    std::fclose(file);
    return nullptr;
  }
  size_t got = 0;
  while (got < size) {
    const size_t piece = size - got < 4096 ? size - got : 4096;
    const size_t n = std::fread(data + got, 1, piece, file);
    got += n;
    if (n < piece) break;  // a read error ends the read; what arrived is used
  }
  std::fclose(file);
  *length = static_cast<int>(got);
  gc_ext_malloced(static_cast<int64_t>(got));
  return data;
}

unsigned char* KXGame::LoadData(String path, int* length) {
  return KXReadFile(OpenFile(path, String("rb")), length);
}

String KXGame::LoadString(String path) {
  std::string bytes;
  FILE* file = OpenFile(path, String("rb"));
  if (!file || !KXReadRest(file, kMaxDataFileBytes, &bytes, nullptr)) return String();
  return String::LoadBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// [SECTION] Images and sounds

KXDecodedFile KXGame::Decode(const String& path, KXDataKind kind) {
  const std::string file_path = KXFileNameBytes(PathToFilePath(path));
  KXDecodedFile file;
  if (file_path.empty()) {
    file.problem = "not a path the program can open";
  } else if (!_decodeAhead || !_decodeAhead->Take(file_path, kind, &file)) {
    file = KXDecodeDataFile(file_path, kind);
  }
  if (!file.problem.empty()) KXReportFileProblem(path, file.problem);
  return file;
}

unsigned char* KXGame::ReadImageData(String path, int* width, int* height, int* depth) {
  const KXDecodedFile file = Decode(path, KXDataKind::kImage);
  if (file.data) {
    *width = file.width;
    *height = file.height;
    *depth = file.depth;
  }
  return file.data;
}

unsigned char* KXGame::ReadAudioData(String path, int* length, int* channels, int* format,
                                     int* hertz) {
  KXDataKind kind;
  if (!KXSoundKind(path, &kind)) {
    KXReportFileProblem(path, "not a sound file: the name ends in neither .wav nor .ogg");
    return nullptr;
  }
  const KXDecodedFile file = Decode(path, kind);
  if (file.data) {
    *length = file.length;
    *channels = file.channels;
    *format = file.format;
    *hertz = file.hertz;
  }
  return file.data;
}

void KXGame::Preload(const String& path, KXDataKind kind) {
  const std::string file_path = KXFileNameBytes(PathToFilePath(path));
  if (file_path.empty()) return;
  if (!_decodeAhead) _decodeAhead = std::make_unique<KXDecodeAhead>();
  _decodeAhead->Queue(file_path, kind);
}

void KXGame::PreloadImageData(String path) { Preload(path, KXDataKind::kImage); }

void KXGame::PreloadAudioData(String path) {
  KXDataKind kind;
  if (KXSoundKind(path, &kind)) Preload(path, kind);
}

// [SECTION] The state file

String KXGame::LoadState() {
  const String path(kStateFile);
  std::string problem;
  // A larger file is still read, up to the limit: a whole record followed by anything at all
  // (padding a tool added, say) keeps the name, the identity and the boards it holds.
  FILE* file = KXOpenForReading(KXFileNameBytes(PathToFilePath(path)), INT64_MAX, &problem);
  struct stat info;
  if (file && fstat(fileno(file), &info) != 0) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
    std::fclose(file);
    file = nullptr;
  }
  if (!file) {
    // No state file is the first run; anything else that keeps it from being read is said, as
    // the game then starts from no saved state.
    if (problem != kFileMissing)
      KXReportFileProblem(path, problem + "; starting without the saved state");
    return String();
  }
  if (info.st_size > kMaxStateFileBytes) {
    const std::string limit = std::to_string(kMaxStateFileBytes >> 20) + " MiB";
    KXReportFileProblem(path, "larger than " + limit + " (" + std::to_string(info.st_size) +
                                  " bytes); only its first " + limit + " are read");
  }
  std::string bytes(static_cast<size_t>(std::min<int64_t>(info.st_size, kMaxStateFileBytes)), 0);
  // A read error ends the read early; what was read is used.
  bytes.resize(bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return String::LoadBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

int KXGame::SaveState(String state) {
  // The state is UTF-8 one unit at a time, with no mark, length or line end. It replaces the
  // old file in one step, so a crash or a full disk never leaves a damaged state behind.
  std::string problem;
  const int result =
      KXReplaceFile(KXFileNameBytes(PathToFilePath(String(kStateFile))), state.ToUtf8(), &problem);
  // A failed save is said once, and again only when the reason changes or after a success,
  // so a folder that stays read-only does not fill the terminal; the game plays on.
  if (result != 0 && problem != _saveProblem) {
    KXReportFileProblem(String(kStateFile), "not saved: " + problem);
  }
  _saveProblem = result != 0 ? problem : std::string();
  return result;
}

// [SECTION] Date

void KXGame::GetDate(Array<int> date) {
  const int n = date.Length();
  if (n <= 0) return;
  const time_t now = std::time(nullptr);
  tm local;
  localtime_r(&now, &local);
  const int fields[] = {local.tm_year + 1900,
                        local.tm_mon + 1,
                        local.tm_mday,
                        local.tm_hour,
                        local.tm_min,
                        local.tm_sec,
                        0};
  for (int i = 0; i < n && i < 7; ++i) date[i] = fields[i];
}
