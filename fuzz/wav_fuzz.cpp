// Feeds arbitrary bytes to the WAV reader, over memory and (the same bytes) over a file, and
// checks what any accepted file must give: both readers agree; there is at least one channel
// and one byte per sample; the samples are a piece of the input that follows a "data" chunk
// header of at least their size; nothing beyond the input was read (AddressSanitizer) and
// nothing larger than the input was allocated (run with -malloc_limit_mb).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "host/audio_data.h"

namespace {

struct Result {
  unsigned char* data = nullptr;
  int length = -1, channels = -1, format = -1, hertz = -1;
};

// The bytes as a regular file (in memory), read from its start.
Result ReadAsFile(const uint8_t* bytes, size_t size) {
  static const int fd = memfd_create("wav_fuzz", 0);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  FUZZ_CHECK(pwrite(fd, bytes, size, 0) == static_cast<ssize_t>(size));
  // The duplicate shares the file position with fd: rewind it for each input.
  FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
  FILE* file = fdopen(dup(fd), "rb");
  FUZZ_CHECK(file);
  Result r;
  r.data = LoadWAV(file, &r.length, &r.channels, &r.format, &r.hertz);
  std::fclose(file);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result mem;
  mem.data = LoadWAVBytes(data, size, &mem.length, &mem.channels, &mem.format, &mem.hertz);
  Result file = ReadAsFile(data, size);
  FUZZ_CHECK((mem.data == nullptr) == (file.data == nullptr));
  if (mem.data) {
    FUZZ_CHECK(mem.channels >= 1 && mem.format >= 1 && mem.length >= 0);
    FUZZ_CHECK(mem.length == file.length && mem.channels == file.channels &&
               mem.format == file.format && mem.hertz == file.hertz);
    const size_t bytes = static_cast<size_t>(mem.length) * mem.channels * mem.format;
    FUZZ_CHECK(std::memcmp(mem.data, file.data, bytes) == 0);
    // Somewhere after the 36 bytes of header and format chunk, a "data" chunk header whose
    // size covers these samples is followed by them.
    bool found = false;
    for (size_t at = 36; !found && at + 8 + bytes <= size; ++at) {
      const uint32_t chunk = static_cast<uint32_t>(data[at + 4]) | data[at + 5] << 8 |
                             data[at + 6] << 16 | static_cast<uint32_t>(data[at + 7]) << 24;
      found = std::memcmp(data + at, "data", 4) == 0 && chunk >= bytes && chunk <= size - at - 8 &&
              std::memcmp(data + at + 8, mem.data, bytes) == 0;
    }
    FUZZ_CHECK(found);
  }
  std::free(mem.data);
  std::free(file.data);
  return 0;
}
