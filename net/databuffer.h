// Data buffers: a fixed-size block of raw bytes owned by a collected object. Sockets send from
// and receive into them, and the HTTP client builds its request and decodes its response
// through them. Depends on the runtime (strings, objects, arrays, runtime errors).
#pragma once

#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/kxstring.h"

class KXThread;

// The host-side buffer. The block comes from the C allocator and is freed with the object.
class KXDataBuffer : public Object {
 public:
  ~KXDataBuffer() override;

  // Takes `block` (which must come from malloc), or allocates `length` bytes when it is null.
  // False when the buffer already has a block or the allocation fails.
  bool _New(int length, void* block = nullptr);
  // Fills an empty buffer with the whole content of a file, through the host's loader (so
  // program paths such as "tandem://data/..." work). False when the buffer already has a
  // block or the file cannot be read.
  bool _Load(const String& path);
  // _Load for a worker thread, reading the file path as it is; on success the buffer becomes
  // the thread's result.
  bool _LoadAsync(const String& path, KXThread* thread);
  // Frees the block; the buffer is then empty (length 0) and may get a new block.
  void Discard();

  // The number of bytes an operation on [address, address + count) may touch: count cut at
  // the end of the block, and 0 when address lies outside 0..length.
  int Fit(int address, int count) const;

  unsigned char* data = nullptr;  // the block, or null when there is none
  int length = 0;                 // the block's size in bytes
};

// The game-side buffer. Addresses, offsets and counts are in bytes; every operation clips its
// count at the end of the block (and of the array or destination buffer), and moves nothing
// when an address or offset lies outside its block or array.
class c_DataBuffer : public KXDataBuffer {
 public:
  // A block of `length` uninitialised bytes; `direct` has no meaning on this platform.
  c_DataBuffer* m_new(int length, bool direct);
  c_DataBuffer* m_new2();

  // Writes the low 8 bits of bytes[offset..] at address.
  void p_PokeBytes(int address, const Array<int>& bytes, int offset, int count);
  // Reads bytes at address into bytes[offset..] as signed values -128..127.
  void p_PeekBytes(int address, Array<int>& bytes, int offset, int count);
  // A new array of the (signed) bytes at address.
  Array<int> p_PeekBytes2(int address, int count);
  // Copies bytes from here at address into dst at dstAddress; dst may be this buffer, and
  // the two ranges may overlap.
  void p_CopyBytes(int address, c_DataBuffer* dst, int dstAddress, int count);
  // Writes the text encoded as "utf8" or "ascii" at address, as much as fits; returns the
  // byte length of the whole encoding.
  int p_PokeString(int address, const String& text, const String& encoding);
  // Decodes count bytes at address.
  String p_PeekString(int address, int count, const String& encoding);
  // Decodes from address to the end of the block.
  String p_PeekString2(int address, const String& encoding);
};
