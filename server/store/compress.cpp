// Deflating and inflating a kept replay; see compress.h.
#include "server/store/compress.h"

#include <zlib.h>

namespace scores {

// compressBound is the worst-case output size, so one compress2 call fits; the buffer is then cut
// to the bytes written. Failure yields an empty vector.
std::vector<uint8_t> Deflate(std::span<const uint8_t> bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

// uncompress fails when the output exceeds size, and the got check rejects shorter output.
std::optional<std::vector<uint8_t>> Inflate(std::span<const uint8_t> deflated, size_t size) {
  std::vector<uint8_t> out(size);
  uLongf got = static_cast<uLongf>(size);
  if (uncompress(out.data(), &got, deflated.data(), static_cast<uLong>(deflated.size())) != Z_OK ||
      got != size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace scores
