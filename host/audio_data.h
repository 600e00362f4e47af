// Decoding sound files into the PCM blocks the mixer hands to OpenAL: the RIFF/WAVE reader
// (over a byte range or an open file) and the Ogg Vorbis decoder. Every loader returns one
// malloc'ed block of interleaved little-endian samples that the caller frees, or null, and
// fills four outputs: the length in sample frames, the channel count, the bytes per sample
// and the rate in Hz. Depends on the C library and stb_vorbis.
#pragma once

#include <cstddef>
#include <cstdio>

#include "runtime/kxstring.h"

// A PCM WAV file in memory. Null for anything that is not a well-formed PCM file: a missing
// or misplaced header or "fmt " chunk, a format other than 1 (integer PCM), no channels, a
// sample width that is not a whole number of bytes, a chunk or "data" chunk running past the
// end, or no "data" chunk at all.
unsigned char* LoadWAVBytes(const unsigned char* bytes, size_t size, int* length, int* channels,
                            int* format, int* hertz);
// The same reader on an open regular file from its current position; the file stays open
// and belongs to the caller.
unsigned char* LoadWAV(FILE* file, int* length, int* channels, int* format, int* hertz);
// An Ogg Vorbis stream on an open file, decoded whole to 16-bit samples (format 2); the file
// stays open and belongs to the caller. Null when the stream cannot be opened or would not
// fit one OpenAL buffer (2 GiB).
unsigned char* LoadOGG(FILE* file, int* length, int* channels, int* format, int* hertz);
// A sound file opened from `path`, decoded by the path's extension in any letter case (".wav"
// or ".ogg"); the file is closed and the block's bytes are counted as the collector's external
// bytes. Null for a null file, another extension, or a file that does not decode.
unsigned char* KXDecodeAudioFile(FILE* file, const String& path, int* length, int* channels,
                                 int* format, int* hertz);
