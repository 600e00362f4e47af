// Data buffers: clipping byte copies, and the "utf8" and "ascii" string encodings.
#include "net/databuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/game.h"
#include "net/thread.h"
#include "runtime/error.h"

namespace {

enum class Encoding { kUtf8, kAscii };

// The encoding named by game code; any other name is a runtime error.
Encoding EncodingNamed(const String& name) {
  if (name == String("utf8")) return Encoding::kUtf8;
  if (name == String("ascii")) return Encoding::kAscii;
  kxError(String(kxMessageText(kxMessage::InvalidStringEncoding)) + name);
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes up to the first malformed place: a stray continuation byte, a lead byte of a
// four-byte (or longer) form, a missing continuation byte, or a sequence cut by the end.
String DecodeUtf8(const unsigned char* bytes, int n) {
  std::vector<String::Char> units;
  units.reserve(static_cast<size_t>(n));
  int i = 0;
  while (i < n) {
    const unsigned lead = bytes[i];
    if (lead < 0x80) {
      units.push_back(static_cast<String::Char>(lead));
      i += 1;
    } else if ((lead & 0xE0) == 0xC0) {
      if (i + 1 >= n || !IsContinuation(bytes[i + 1])) break;
      units.push_back(static_cast<String::Char>(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F)));
      i += 2;
    } else if ((lead & 0xF0) == 0xE0) {
      if (i + 2 >= n || !IsContinuation(bytes[i + 1]) || !IsContinuation(bytes[i + 2])) break;
      units.push_back(static_cast<String::Char>(
          ((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F)));
      i += 3;
    } else {
      break;
    }
  }
  return String(units.data(), static_cast<int>(units.size()));
}

String DecodeAscii(const unsigned char* bytes, int n) {
  std::vector<String::Char> units(bytes, bytes + n);
  return String(units.data(), n);
}

}  // namespace

// [SECTION] KXDataBuffer

KXDataBuffer::~KXDataBuffer() { std::free(data); }

bool KXDataBuffer::_New(int length, void* block) {
  if (data || length < 0) return false;
  if (!block) {
    // malloc(0) may return null; a buffer of no bytes still owns a block.
    block = std::malloc(length > 0 ? static_cast<size_t>(length) : 1);
    if (!block) return false;
    gc_ext_malloced(length);
  }
  data = static_cast<unsigned char*>(block);
  this->length = length;
  return true;
}

bool KXDataBuffer::_Load(const String& path) {
  if (data || !KXGame::_game) return false;
  int size = 0;
  unsigned char* block = KXGame::_game->LoadData(path, &size);
  if (!block) return false;
  data = block;
  length = size;
  return true;
}

bool KXDataBuffer::_LoadAsync(const String& path, KXThread* thread) {
  if (data) return false;
  int size = 0;
  // The worker's own open: the host's path mapping uses host state and copies strings, both
  // of which belong to the main thread, so the path is a file path used as it is.
  unsigned char* block = KXReadFile(std::fopen(path.ToUtf8().c_str(), "rb"), &size);
  if (!block) return false;
  data = block;
  length = size;
  thread->SetResult(this);
  return true;
}

void KXDataBuffer::Discard() {
  if (!data) return;
  std::free(data);
  data = nullptr;
  length = 0;
}

int KXDataBuffer::Fit(int address, int count) const {
  if (address < 0 || address > length || count <= 0) return 0;
  return count < length - address ? count : length - address;
}

// [SECTION] c_DataBuffer

c_DataBuffer* c_DataBuffer::m_new(int length, bool /*direct*/) {
  if (!_New(length)) kxFail(kxMessage::AllocateDataBufferFailed);
  return this;
}

c_DataBuffer* c_DataBuffer::m_new2() { return this; }

void c_DataBuffer::p_PokeBytes(int address, const Array<int>& bytes, int offset, int count) {
  if (offset < 0 || offset > bytes.Length()) return;
  int n = Fit(address, count);
  if (n > bytes.Length() - offset) n = bytes.Length() - offset;
  for (int i = 0; i < n; ++i) data[address + i] = static_cast<unsigned char>(bytes[offset + i]);
}

void c_DataBuffer::p_PeekBytes(int address, Array<int>& bytes, int offset, int count) {
  if (offset < 0 || offset > bytes.Length()) return;
  int n = Fit(address, count);
  if (n > bytes.Length() - offset) n = bytes.Length() - offset;
  for (int i = 0; i < n; ++i) bytes[offset + i] = static_cast<signed char>(data[address + i]);
}

Array<int> c_DataBuffer::p_PeekBytes2(int address, int count) {
  const int n = Fit(address, count);
  Array<int> bytes(n);
  p_PeekBytes(address, bytes, 0, n);
  return bytes;
}

void c_DataBuffer::p_CopyBytes(int address, c_DataBuffer* dst, int dstAddress, int count) {
  if (!dst) return;
  const int n = dst->Fit(dstAddress, Fit(address, count));
  // memmove copies forward or backward as the ranges require.
  if (n > 0) std::memmove(dst->data + dstAddress, data + address, static_cast<size_t>(n));
}

int c_DataBuffer::p_PokeString(int address, const String& text, const String& encoding) {
  if (EncodingNamed(encoding) == Encoding::kAscii) {
    const int n = Fit(address, text.Length());
    for (int i = 0; i < n; ++i) data[address + i] = static_cast<unsigned char>(text[i]);
    return text.Length();
  }
  // Each unit on its own in one to three bytes; a surrogate half like any other unit.
  const std::string bytes = text.ToUtf8();
  const int full = static_cast<int>(bytes.size());
  const int n = Fit(address, full);
  if (n > 0) std::memcpy(data + address, bytes.data(), static_cast<size_t>(n));
  return full;
}

String c_DataBuffer::p_PeekString(int address, int count, const String& encoding) {
  const Encoding e = EncodingNamed(encoding);
  const int n = Fit(address, count);
  if (n <= 0) return String();
  return e == Encoding::kUtf8 ? DecodeUtf8(data + address, n) : DecodeAscii(data + address, n);
}

String c_DataBuffer::p_PeekString2(int address, const String& encoding) {
  return p_PeekString(address, length - address, encoding);
}
