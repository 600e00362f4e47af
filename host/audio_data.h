// Decoding sound files into the PCM blocks the mixer hands to OpenAL: the RIFF/WAVE reader
// (over a byte range or an open file) and the Ogg Vorbis decoder (libvorbisfile). Every loader
// returns one malloc'ed block of interleaved little-endian samples that the caller frees, or
// null, and fills four outputs: the length in sample frames, the channel count, the bytes per
// sample and the rate in Hz. The byte-range forms also say why they failed, in `problem`
// (which may be null). None of them touches strings or collected objects, so they may run on a
// worker thread. Depends on the C library and libvorbisfile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/data_files.h"

// A PCM WAV file in memory. Null for anything that is not a well-formed PCM file: a missing
// or misplaced header or "fmt " chunk, a format other than 1 (integer PCM), no channels, a
// sample width that is not a whole number of bytes, a chunk or "data" chunk running past the
// end, or no "data" chunk at all.
unsigned char* LoadWAVBytes(const unsigned char* bytes, size_t size, int* length, int* channels,
                            int* format, int* hertz, std::string* problem = nullptr);
// The same reader on an open regular file from its current position; the file stays open
// and belongs to the caller.
unsigned char* LoadWAV(FILE* file, int* length, int* channels, int* format, int* hertz);
// An Ogg Vorbis stream in memory decoded whole to 16-bit samples (format 2), front to back.
// Decoding stops at damage it cannot pass, keeping what came before, and at the end of the
// first link of a chained stream whose next link has other channels or another rate. Null when
// the headers do not decode or the sound would take more than `max_bytes`; a stream with no
// audio gives a block of length 0.
unsigned char* LoadOGGBytes(const unsigned char* bytes, size_t size, int* length, int* channels,
                            int* format, int* hertz, std::string* problem = nullptr,
                            int64_t max_bytes = kMaxSoundBytes);
// The same decoder on the rest of an open regular file of at most kMaxDataFileBytes; the file
// stays open and belongs to the caller.
unsigned char* LoadOGG(FILE* file, int* length, int* channels, int* format, int* hertz);

// [SECTION] Ogg Vorbis streams
struct KXOggDecoder;

// An Ogg Vorbis file decoded a piece at a time, for music that is decoded while it plays: the
// file's bytes (a fraction of its samples' size) stay in memory, and each Read decodes the next
// frames. The samples are exactly those LoadOGGBytes gives for the whole file, pass after pass.
// Not thread-safe; touches no strings or collected objects.
class KXOggStream {
 public:
  // A stream over the bytes of an Ogg Vorbis file (shared, never changed), at its first frame.
  // Null, with the reason in `problem` (may be null), when its headers do not decode or it has
  // no channels or no rate.
  static std::unique_ptr<KXOggStream> Open(std::shared_ptr<const std::string> bytes,
                                           std::string* problem);
  ~KXOggStream();
  KXOggStream(const KXOggStream&) = delete;
  KXOggStream& operator=(const KXOggStream&) = delete;

  int Channels() const;  // interleaved samples per frame
  int Hertz() const;     // frames per second
  // Decodes up to `frames` frames of interleaved 16-bit samples into `out`: fewer only where
  // the stream ends (LoadOGGBytes says where that is), 0 once it has ended.
  int Read(int16_t* out, int frames);
  // Back to the first frame; false (the stream then reads as ended) only if it no longer opens.
  bool Rewind(std::string* problem = nullptr);
  // The file's bytes the stream holds.
  size_t FileBytes() const { return bytes_->size(); }

 private:
  explicit KXOggStream(std::shared_ptr<const std::string> bytes);
  std::shared_ptr<const std::string> bytes_;
  std::unique_ptr<KXOggDecoder> decoder_;
};

// The Ogg Vorbis file at a program path, read whole (as every data file is: a regular file of
// at most kMaxDataFileBytes) and opened as a stream; its bytes also go to `bytes` (may be null),
// so that more streams can be opened over them. Null, with a line on standard error naming the
// file and why, when it cannot be read or its headers do not decode.
std::unique_ptr<KXOggStream> KXOpenOggStream(const String& path,
                                             std::shared_ptr<const std::string>* bytes);
