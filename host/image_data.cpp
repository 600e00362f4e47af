// PNG files decoded to pixels for the renderer's surfaces, with libpng.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/data_files.h"
#include "host/game.h"
#include "runtime/gc.h"

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Memory libpng may spend on one ancillary chunk (text, colour profiles), and how many of
// them it keeps: enough for any real file, and a damaged one cannot ask for more.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{1} << 20;
constexpr png_uint_32 kMaxCachedChunks = 256;
constexpr char kOutOfMemory[] = "out of memory";  // not the file's fault

uint32_t Be32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
}

// What libpng reads from and reports to while decoding. Plain data only: libpng leaves a
// decode with longjmp, which must not skip any destructor.
struct PngJob {
  const unsigned char* next;
  size_t left;
  char message[200];  // libpng's words for the first error
};

void ReadPngBytes(png_structp png, png_bytep out, size_t n) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (n > job->left) png_error(png, "the file ends inside the image");
  std::memcpy(out, job->next, n);
  job->next += n;
  job->left -= n;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message ? message : "");
  std::longjmp(png_jmpbuf(png), 1);
}

// Warnings are about chunks that were dropped; the image itself is fine.
void OnPngWarning(png_structp, png_const_charp) {}

// The decode itself; null with job->message set on failure. Only plain variables live across
// the setjmp, and those changed after it are volatile.
unsigned char* DecodeRows(PngJob* job, png_uint_32 width, png_uint_32 height, int* depth) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(job->message, sizeof job->message, "%s", kOutOfMemory);
    return nullptr;
  }
  unsigned char* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(pixels);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  png_set_read_fn(png, job, ReadPngBytes);
  png_set_user_limits(png, width, height);  // the header was checked: hold libpng to it
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxCachedChunks);
  png_read_info(png, info);
  // To 8 bits per sample in the file's own channels: palettes to RGB, transparency to alpha,
  // grey below 8 bits widened, 16 bits cut to their high byte.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  const size_t stride = size_t{width} * channels;
  if (channels < 1 || channels > 4 || png_get_rowbytes(png, info) != stride)
    png_error(png, "an unexpected pixel layout");
  pixels = static_cast<unsigned char*>(std::malloc(stride * height));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!pixels || !rows) png_error(png, kOutOfMemory);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + stride * y;
  png_read_image(png, rows);
  // What follows the image data (comments, the end marker) is not needed, so it is not read.
  unsigned char* done = pixels;
  std::free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  *depth = channels;
  return done;
}

}  // namespace

unsigned char* KXDecodePng(const unsigned char* bytes, size_t size, int* width, int* height,
                           int* depth, std::string* problem) {
  auto fail = [problem](const std::string& why) -> unsigned char* {
    if (problem) *problem = why;
    return nullptr;
  };
  if (size < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
    return fail("not a PNG file");
  // The header chunk comes first; its sizes are checked before anything is spent on them.
  constexpr size_t kHeaderEnd = 8 + 8 + 8;  // signature, chunk length and type, width, height
  if (size < kHeaderEnd || std::memcmp(bytes + 12, "IHDR", 4) != 0)
    return fail("damaged PNG file: it does not start with its header");
  const uint32_t w = Be32(bytes + 16), h = Be32(bytes + 20);
  const std::string sizes = std::to_string(w) + " x " + std::to_string(h) + " pixels";
  if (w == 0 || h == 0) return fail("damaged PNG file: an image of " + sizes);
  const int side = KXImageSideLimit();
  if (w > static_cast<uint32_t>(side) || h > static_cast<uint32_t>(side))
    return fail("an image of " + sizes + ", wider or taller than the largest texture (" +
                std::to_string(side) + " pixels)");
  if (int64_t{w} * h > kMaxImagePixels)
    return fail("an image of " + sizes + ", more than the " + std::to_string(kMaxImagePixels) +
                " pixels an image may have");

  PngJob job{bytes, size, {}};
  int channels = 0;
  unsigned char* pixels = DecodeRows(&job, w, h, &channels);
  if (!pixels) {
    if (std::strcmp(job.message, kOutOfMemory) == 0) return fail(kOutOfMemory);
    return fail(std::string("damaged PNG file: ") + job.message);
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *depth = channels;
  return pixels;
}

unsigned char* KXDecodeImageFile(FILE* file, int* width, int* height, int* depth) {
  std::string bytes;
  if (!file || !KXReadRest(file, kMaxDataFileBytes, &bytes, nullptr)) return nullptr;
  unsigned char* pixels = KXDecodePng(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      bytes.size(), width, height, depth, nullptr);
  if (pixels) gc_ext_malloced(int64_t{*width} * *height * *depth);
  return pixels;
}
