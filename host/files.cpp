// Program paths, whole-file loading, the persistent state file and the local date.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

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

String KXExecutableFolder() {
  const std::string exe = KXExecutablePath();
  const size_t slash = exe.rfind('/');
  return String::FromUtf8(exe.data(), slash == std::string::npos ? 0 : slash);
}

int readInt(FILE* file) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, file) != 4) return -1;
  return static_cast<int>(static_cast<unsigned>(b[0]) | static_cast<unsigned>(b[1]) << 8 |
                          static_cast<unsigned>(b[2]) << 16 | static_cast<unsigned>(b[3]) << 24);
}

// [SECTION] Files

FILE* KXGame::OpenFile(String path, String mode) {
  const String file_path = PathToFilePath(path);
  if (file_path.Length() == 0) return nullptr;
  return std::fopen(file_path.ToUtf8().c_str(), mode.ToUtf8().c_str());
}

unsigned char* KXReadFile(FILE* file, int* length) {
  if (!file) return nullptr;
  struct stat info;
  // Only regular files have a size to read up to; a directory or a device gives nothing.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX) {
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
  FILE* file = OpenFile(path, String("rb"));
  if (!file) return String();
  String text = String::Load(file);
  std::fclose(file);
  return text;
}

// [SECTION] The state file

String KXGame::LoadState() { return LoadString(String(kStateFile)); }

int KXGame::SaveState(String state) {
  // The state is UTF-8 one unit at a time, with no mark, length or line end. It replaces the
  // old file in one step, so a crash or a full disk never leaves a damaged state behind.
  return KXReplaceFile(PathToFilePath(String(kStateFile)).ToUtf8(), state.ToUtf8());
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
