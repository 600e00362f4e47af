// The data folder's digest: 64-bit FNV-1a over the sorted files' paths, lengths and bytes.
#include "replay/digest.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace replay {

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

void Mix(uint64_t& h, const unsigned char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * kFnvPrime;
}

}  // namespace

std::string DataDigest(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> names;
  // An unreadable folder, or any error while walking it, gives the empty digest.
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) return std::string();
  for (; it != end; it.increment(ec)) {
    if (ec) return std::string();
    // Directories and other entries add nothing to the digest.
    if (it->is_regular_file(ec))
      names.push_back(fs::relative(it->path(), folder, ec).generic_string());
  }
  // Sorting the slash-separated relative paths makes the digest independent of the walk's order.
  std::sort(names.begin(), names.end());
  uint64_t h = kFnvOffset;
  std::vector<unsigned char> block(64 * 1024);
  for (const std::string& name : names) {
    // The name goes in with its terminating zero, so that where a name ends cannot be confused
    // with the bytes after it.
    Mix(h, reinterpret_cast<const unsigned char*>(name.c_str()), name.size() + 1);
    FILE* f = std::fopen((fs::path(folder) / name).c_str(), "rb");
    if (!f) return std::string();
    uint64_t length = 0;
    // Files are read in blocks of the buffer's size, so none is held whole in memory.
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), f)) > 0;) {
      Mix(h, block.data(), n);
      length += n;
    }
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) return std::string();
    unsigned char size[8];
    // The length goes in after the bytes as 8 bytes, lowest first: 300 gives 2C 01 then six zeros.
    for (int i = 0; i < 8; ++i) size[i] = static_cast<unsigned char>(length >> (8 * i));
    Mix(h, size, sizeof size);
  }
  char hex[17];
  // The width and zero padding give exactly 16 digits, so 0xabc becomes "0000000000000abc".
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

}  // namespace replay
