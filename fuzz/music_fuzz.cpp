// Feeds arbitrary bytes to the music load's decoding, as the host does it for the tune: the
// file at a path (here the input in a memory file, opened by its /proc path), read whole and
// decoded as Ogg Vorbis with libvorbisfile, then the checks on what OpenAL can play. Checks what
// any accepted sound must give: the same as the decoder over memory; one or two channels of
// 16-bit samples at a positive rate; at least one frame and no more than the length cap; every
// byte of the block can be read. A refusal always says why.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/audio_data.h"
#include "host/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("music_fuzz", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  KXDecodedFile file = KXDecodeDataFile(path, KXDataKind::kOgg);

  int length = 0, channels = 0, format = 0, hertz = 0;
  unsigned char* pcm = LoadOGGBytes(data, size, &length, &channels, &format, &hertz);
  if (!file.data) {
    FUZZ_CHECK(!file.problem.empty());
    std::free(pcm);
    return 0;
  }
  FUZZ_CHECK(pcm && length == file.length && channels == file.channels && hertz == file.hertz);
  FUZZ_CHECK(file.format == 2 && file.hertz > 0 && file.length >= 1);
  // Vorbis allows up to 255 channels; only mono and stereo play, and the rest is noted.
  FUZZ_CHECK(file.channels >= 1 && file.channels <= 255);
  FUZZ_CHECK((file.channels <= 2) == file.problem.empty());
  const size_t bytes = size_t(file.length) * file.channels * 2;
  FUZZ_CHECK(int64_t(bytes) <= kMaxSoundBytes);
  FUZZ_CHECK(std::memcmp(pcm, file.data, bytes) == 0);
  std::free(pcm);
  std::free(file.data);
  return 0;
}
