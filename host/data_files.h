// Reading the game's data files safely: only regular files of a bounded size are read, images
// are decoded from PNG only and within the renderer's limits, sounds from PCM WAV or Ogg
// Vorbis within a bounded length, and every file that cannot be used says why in one line on
// standard error. Nothing here touches strings or collected objects except KXShownPath and
// KXReportFileProblem, so the decoding may run on a worker thread. Depends on the C library,
// libpng and libvorbisfile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/kxstring.h"

// [SECTION] Limits
// Larger files are not read at all: nothing the game ships comes near them. Of a larger state
// file the first kMaxStateFileBytes are read, as they may hold a whole record.
constexpr int64_t kMaxDataFileBytes = int64_t{64} << 20;   // images, sounds, other data
constexpr int64_t kMaxStateFileBytes = int64_t{16} << 20;  // the persistent state file
// Pixels of one decoded image (a 2048 x 2048 sheet has 4 M); 128 MiB of RGBA at most.
constexpr int64_t kMaxImagePixels = int64_t{32} << 20;
// 16-bit PCM of one decoded sound: about 17 minutes of stereo at 48000 Hz.
constexpr int64_t kMaxSoundBytes = int64_t{192} << 20;

// The widest or tallest image accepted, in pixels: the renderer's largest texture. 16384 until
// the renderer reports its own (thread-safe).
void KXSetImageSideLimit(int pixels);
int KXImageSideLimit();

// [SECTION] Files
// The problem a file has when there is no file at its path.
inline constexpr char kFileMissing[] = "missing";
// Opens a file for reading when it is a regular file (after following links) of at most
// `max_bytes`; a FIFO, a device or a directory is never opened for reading, so nothing can
// block or read without end. Null otherwise, with the reason in `problem` (may be null).
FILE* KXOpenForReading(const std::string& file_path, int64_t max_bytes, std::string* problem);
// The rest of an open regular file of at most `max_bytes`, read whole, and the file closed;
// false (file closed) when it is no regular file, is larger, or cannot be read. A file that
// grows meanwhile is read only to the size it had.
bool KXReadRest(FILE* file, int64_t max_bytes, std::string* bytes, std::string* problem);
// KXOpenForReading, then KXReadRest: the whole file at `file_path`; false with the reason in
// `problem` (kFileMissing when there is none).
bool KXReadWholeFile(const std::string& file_path, int64_t max_bytes, std::string* bytes,
                     std::string* problem);

// How a program path is shown in messages: "tandem://data/522/gfx.png" as "data/522/gfx.png",
// any other path as it is.
std::string KXShownPath(const String& path);
// Prints "slingward: <shown path>: <problem>" on standard error.
void KXReportFileProblem(const String& path, const std::string& problem);

// [SECTION] Decoders
// A PNG file's pixels, rows top first, with the file's own channel count in `depth`: 1 grey,
// 2 grey and alpha, 3 RGB, 4 RGBA (a palette gives 3, or 4 with transparency; a
// transparent colour adds alpha; 16-bit samples keep their high byte). One malloc'ed block
// the caller frees, or null with the reason in `problem` (may be null) for anything that is
// not a whole PNG image within the size limits. No gamma or colour conversion is applied.
unsigned char* KXDecodePng(const unsigned char* bytes, size_t size, int* width, int* height,
                           int* depth, std::string* problem);

// [SECTION] Data files by kind
enum class KXDataKind {
  kImage,  // PNG, whatever the name
  kWav,    // PCM WAV
  kOgg,    // Ogg Vorbis
};
// The kind of sound a program path names by its extension in any letter case; false for a
// name that is neither ".wav" nor ".ogg".
bool KXSoundKind(const String& path, KXDataKind* kind);

// A data file decoded, or why it could not be.
struct KXDecodedFile {
  unsigned char* data = nullptr;         // malloc'ed; null when the file cannot be used
  int width = 0, height = 0, depth = 0;  // images: pixels, bytes per pixel
  int length = 0, channels = 0, format = 0, hertz = 0;  // sounds: frames, 1|2, bytes, Hz
  // Why data is null; or, with data, what keeps it from being heard.
  std::string problem;
};
// Opens, reads and decodes the file at a file-system path. A sound without a single frame or
// with no rate is refused; one that is neither 8- nor 16-bit mono or stereo is decoded with a
// problem noted, as OpenAL has no format for it. The decoded bytes are counted as the
// collector's external bytes. Thread-safe.
KXDecodedFile KXDecodeDataFile(const std::string& file_path, KXDataKind kind);
