// Feeds arbitrary bytes to the image loader as a file (KXDecodeImageFile: read, PNG signature,
// limits, libpng) and, the same bytes, to the PNG decoder over memory, and checks what any
// accepted image must give: both agree; the sizes are within the texture and pixel limits; the
// depth is 1 to 4 bytes; every byte of the pixels can be read (AddressSanitizer). A refusal
// always says why.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/data_files.h"
#include "host/game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("image_fuzz", 0);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
  int fw = 0, fh = 0, fdepth = 0;
  unsigned char* from_file = KXDecodeImageFile(fdopen(dup(fd), "rb"), &fw, &fh, &fdepth);

  int w = 0, h = 0, depth = 0;
  std::string problem;
  unsigned char* pixels = KXDecodePng(data, size, &w, &h, &depth, &problem);
  FUZZ_CHECK((pixels == nullptr) == (from_file == nullptr));
  if (!pixels) {
    FUZZ_CHECK(!problem.empty());
    return 0;
  }
  FUZZ_CHECK(w >= 1 && h >= 1 && w <= KXImageSideLimit() && h <= KXImageSideLimit());
  FUZZ_CHECK(int64_t{w} * h <= kMaxImagePixels);
  FUZZ_CHECK(depth >= 1 && depth <= 4);
  FUZZ_CHECK(fw == w && fh == h && fdepth == depth);
  const size_t bytes = size_t(w) * h * depth;
  FUZZ_CHECK(std::memcmp(pixels, from_file, bytes) == 0);
  std::free(pixels);
  std::free(from_file);
  return 0;
}
