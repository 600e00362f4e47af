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
