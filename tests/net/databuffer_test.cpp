// Data buffers: string encoding and decoding, clipping at the block's end, signed bytes,
// overlapping copies, loading files, and the allocation rules.
#include "net/databuffer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/game.h"
#include "net/thread.h"
#include "tests/runtime/collector_fixture.h"
#include "tests/support/string_print.h"

namespace {

// Any byte still holding this after a call was never written, which is how the cases below see
// where a write was clipped.
constexpr int kUntouched = 0xAA;  // what every byte holds before an operation

// Each helper builds a buffer whose every byte is known, so an expected vector can describe the
// whole block, written and unwritten bytes alike.
class DataBufferTest : public CollectorTest {
 protected:
  // A buffer of `size` bytes, each kUntouched.
  static c_DataBuffer* Filled(int size) {
    c_DataBuffer* buffer = gc_new<c_DataBuffer>()->m_new(size, false);
    // The block's starting contents are not relied on: each byte is set to kUntouched so that
    // unwritten bytes are predictable.
    std::memset(buffer->data, kUntouched, static_cast<size_t>(size));
    return buffer;
  }
  static c_DataBuffer* Holding(const std::vector<int>& bytes) {
    // The buffer is exactly as long as the list, and each int is cast to its low byte, so 0x1FF
    // would be stored as 0xFF.
    c_DataBuffer* buffer = Filled(static_cast<int>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
      buffer->data[i] = static_cast<unsigned char>(bytes[i]);
    return buffer;
  }
  static std::vector<int> Bytes(const c_DataBuffer* buffer) {
    // This reads all `length` bytes, not just the written ones, so the comparison also catches
    // stray writes past the expected range.
    return std::vector<int>(buffer->data, buffer->data + buffer->length);
  }
};

// This builds a String from raw UTF-16 units, so a lone surrogate such as 0xD83D can be written
// directly.
String Units(std::initializer_list<char16_t> units) {
  return String(units.begin(), static_cast<int>(units.size()));
}

// The return value is the full encoded length even when only part of it fits. For example,
// "abcdef" in ascii at 2 of 4 writes 'a' and 'b' and returns 6. An address at, past or before the
// block writes nothing but still returns 2.
TEST_F(DataBufferTest, PokeStringEncodesAndClipsButReturnsTheFullLength) {
  const struct {
    const char* name;
    String text;
    const char* encoding;
    int size, address;
    std::vector<int> bytes;  // the whole buffer afterwards
    int result;
  } cases[] = {
      {"U+00E9 as utf8", Units({0xE9}), "utf8", 3, 0, {0xC3, 0xA9, 0xAA}, 2},
      {"U+00E9 as ascii", Units({0xE9}), "ascii", 3, 0, {0xE9, 0xAA, 0xAA}, 1},
      {"U+20AC as utf8", Units({0x20AC}), "utf8", 3, 0, {0xE2, 0x82, 0xAC}, 3},
      {"surrogate half on its own", Units({0xD83D}), "utf8", 3, 0, {0xED, 0xA0, 0xBD}, 3},
      {"U+007F and U+0080", Units({0x7F, 0x80}), "utf8", 3, 0, {0x7F, 0xC2, 0x80}, 3},
      {"U+0101 as ascii keeps the low byte", Units({0x101}), "ascii", 1, 0, {0x01}, 1},
      {"10 characters at 8 of 12",
       String("0123456789"),
       "utf8",
       12,
       8,
       {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, '0', '1', '2', '3'},
       10},
      {"three-byte form cut at the end",
       Units({'A', 0x20AC}),
       "utf8",
       4,
       2,
       {0xAA, 0xAA, 'A', 0xE2},
       4},
      {"ascii cut at the end", String("abcdef"), "ascii", 4, 2, {0xAA, 0xAA, 'a', 'b'}, 6},
      {"address at the end", String("ab"), "utf8", 2, 2, {0xAA, 0xAA}, 2},
      {"address past the end", String("ab"), "ascii", 2, 5, {0xAA, 0xAA}, 2},
      {"negative address", String("ab"), "utf8", 2, -1, {0xAA, 0xAA}, 2},
      {"empty text", String(), "utf8", 1, 0, {0xAA}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh buffer per case keeps the bytes of one case from showing up in the next.
    c_DataBuffer* buffer = Filled(c.size);
    EXPECT_EQ(buffer->p_PokeString(c.address, c.text, c.encoding), c.result);
    EXPECT_EQ(Bytes(buffer), c.bytes);
  }
}

// Decoding stops at the first malformed place and returns what came before it. In {0x41, 0xC3,
// 0x41}, 'A' decodes, 0xC3 expects a continuation byte, and 0x41 is not one, so the result is "A".
// A four-byte lead is treated the same way.
TEST_F(DataBufferTest, PeekStringDecodesUpToTheFirstMalformedPlace) {
  const struct {
    const char* name;
    std::vector<int> bytes;
    const char* encoding;
    int address, count;
    String text;
  } cases[] = {
      {"two-byte form", {0xC3, 0xA9}, "utf8", 0, 2, Units({0xE9})},
      {"three-byte form", {0xE2, 0x82, 0xAC}, "utf8", 0, 3, Units({0x20AC})},
      {"three-byte form cut by the end", {0x41, 0xE2, 0x82}, "utf8", 0, 3, String("A")},
      {"cut by the count", {0x41, 0xC3, 0xA9}, "utf8", 0, 2, String("A")},
      {"stray continuation byte", {0x41, 0x80, 0x42}, "utf8", 0, 3, String("A")},
      {"wrong continuation byte", {0x41, 0xC3, 0x41}, "utf8", 0, 3, String("A")},
      {"four-byte lead", {0x41, 0xF0, 0x9F, 0x98, 0x80}, "utf8", 0, 5, String("A")},
      {"overlong form is accepted", {0xC0, 0x81}, "utf8", 0, 2, Units({0x01})},
      {"three-byte value kept to 16 bits", {0xEF, 0xBF, 0xBF}, "utf8", 0, 3, Units({0xFFFF})},
      {"count clipped at the end", {'a', 'b', 'c'}, "utf8", 1, 10, String("bc")},
      {"ascii byte FF", {0xFF, 0x41}, "ascii", 0, 2, Units({0xFF, 0x41})},
      {"ascii keeps a zero byte", {0x41, 0x00, 0x42}, "ascii", 0, 3, Units({0x41, 0, 0x42})},
      {"address past the end", {'a'}, "ascii", 2, 1, String()},
      {"negative address", {'a'}, "utf8", -1, 2, String()},
      {"negative count", {'a'}, "utf8", 0, -1, String()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Holding(c.bytes)->p_PeekString(c.address, c.count, c.encoding), c.text);
  }
}

// This reads from the address to the end of the block. An address equal to the length or past it
// yields an empty string.
TEST_F(DataBufferTest, PeekString2ReadsToTheEnd) {
  c_DataBuffer* buffer = Holding({'a', 'b', 0xC3, 0xA9});
  EXPECT_EQ(buffer->p_PeekString2(1, "utf8"), Units({'b', 0xE9}));
  EXPECT_EQ(buffer->p_PeekString2(4, "utf8"), String());
  EXPECT_EQ(buffer->p_PeekString2(9, "ascii"), String());
}

// The units sit at each UTF-8 length boundary. 'x' and 0x7F take one byte each, 0x80 and 0x7FF
// take two, and 0x800, 0xD800 and 0xFFFF take three, for 15 in all. That fits easily in 32 bytes,
// so nothing is clipped.
TEST_F(DataBufferTest, StringsRoundTripThroughUtf8) {
  const String text = Units({'x', 0x7F, 0x80, 0x7FF, 0x800, 0xD800, 0xFFFF});
  c_DataBuffer* buffer = Filled(32);
  const int n = buffer->p_PokeString(0, text, "utf8");
  EXPECT_EQ(n, 1 + 1 + 2 + 2 + 3 + 3 + 3);
  EXPECT_EQ(buffer->p_PeekString(0, n, "utf8"), text);
}

// Peeked bytes come back signed, so 0xFF gives -1 and 0x80 gives -128. Poked values keep only
// their low 8 bits, so 0x1FF becomes 0xFF, 0x100 becomes 0x00, and -128 becomes 0x80.
TEST_F(DataBufferTest, BytesArePeekedSignedAndPokedAsTheirLowByte) {
  c_DataBuffer* buffer = Holding({0xFF, 0x80, 0x7F, 0x00});
  const Array<int> peeked = buffer->p_PeekBytes2(0, 4);
  EXPECT_EQ(std::vector<int>(peeked.begin(), peeked.end()), (std::vector<int>{-1, -128, 127, 0}));

  buffer->p_PokeBytes(0, Array<int>{0x1FF, -1, 0x100, -128}, 0, 4);
  EXPECT_EQ(Bytes(buffer), (std::vector<int>{0xFF, 0xFF, 0x00, 0x80}));
}

// The same address, offset and count drive both directions: a peek from the block into the array
// at `offset`, and a poke from the array at `offset` into the block. The count is clipped by both
// sides. Address 4 of 6 moves 2 bytes, and offset 2 of a 4-element array moves 2 elements.
TEST_F(DataBufferTest, ByteArraysClipAtTheBlockAndTheArray) {
  const struct {
    const char* name;
    int address, offset, count;
    std::vector<int> array_after;  // peek into a 4-element array of 9s
    std::vector<int> block_after;  // poke the array {1, 2, 3, 4} into the 6-byte block
  } cases[] = {
      {"all fits", 1, 1, 2, {9, 0x11, 0x12, 9}, {0x10, 2, 3, 0x13, 0x14, 0x15}},
      {"count past the block", 4, 0, 9, {0x14, 0x15, 9, 9}, {0x10, 0x11, 0x12, 0x13, 1, 2}},
      {"count past the array", 0, 2, 9, {9, 9, 0x10, 0x11}, {3, 4, 0x12, 0x13, 0x14, 0x15}},
      {"address at the end", 6, 0, 3, {9, 9, 9, 9}, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
      {"negative address", -2, 0, 3, {9, 9, 9, 9}, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
      {"negative offset", 0, -1, 3, {9, 9, 9, 9}, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
      {"offset past the array", 0, 5, 3, {9, 9, 9, 9}, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
      {"zero count", 0, 0, 0, {9, 9, 9, 9}, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Array<int> array{9, 9, 9, 9};
    Holding({0x10, 0x11, 0x12, 0x13, 0x14, 0x15})->p_PeekBytes(c.address, array, c.offset, c.count);
    EXPECT_EQ(std::vector<int>(array.begin(), array.end()), c.array_after);

    c_DataBuffer* block = Holding({0x10, 0x11, 0x12, 0x13, 0x14, 0x15});
    block->p_PokeBytes(c.address, Array<int>{1, 2, 3, 4}, c.offset, c.count);
    EXPECT_EQ(Bytes(block), c.block_after);
  }
  // The array that comes back is only as long as what is left: address 1 of 3 gives 2 elements,
  // and address 3 gives none.
  EXPECT_EQ(Holding({1, 2, 3})->p_PeekBytes2(1, 9).Length(), 2);
  EXPECT_EQ(Holding({1, 2, 3})->p_PeekBytes2(3, 9).Length(), 0);
}

// Overlapping copies within one buffer keep the source values. Copying 10 bytes from 0 to 2 must
// yield 0, 1, 0, 1, 2, … rather than a repeating 0, 1. At destination 8 only 4 bytes fit. From
// source 10 only 2 bytes remain, so only positions 0 and 1 change.
TEST_F(DataBufferTest, CopyBytesHandlesOverlapAndClipsAtTheDestination) {
  const std::vector<int> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const struct {
    const char* name;
    int address, dst_address, count;
    std::vector<int> after;
  } cases[] = {
      {"onto itself two bytes up (backward copy)", 0, 2, 10, {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"onto itself two bytes down (forward copy)",
       2,
       0,
       10,
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 10, 11}},
      {"clipped at the end", 0, 8, 10, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3}},
      {"source clipped", 10, 0, 10, {10, 11, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"destination past the end", 0, 13, 2, ten},
      {"negative destination", 0, -1, 2, ten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c_DataBuffer* buffer = Holding(ten);
    buffer->p_CopyBytes(c.address, buffer, c.dst_address, c.count);
    EXPECT_EQ(Bytes(buffer), c.after);
  }
  // Copying into a different, smaller buffer: destination 1 of 3 leaves room for 2 bytes, so 4 and
  // 5 land there and byte 0 stays untouched.
  c_DataBuffer* small = Filled(3);
  Holding(ten)->p_CopyBytes(4, small, 1, 10);
  EXPECT_EQ(Bytes(small), (std::vector<int>{kUntouched, 4, 5}));
}

TEST_F(DataBufferTest, EmptyBufferMovesNothing) {
  // m_new2 gives a buffer with no block at all. Every operation must cope with the null data, and
  // PokeString still reports the 3 bytes it would have written.
  c_DataBuffer* empty = gc_new<c_DataBuffer>()->m_new2();
  EXPECT_EQ(empty->data, nullptr);
  EXPECT_EQ(empty->p_PokeString(0, "abc", "utf8"), 3);
  EXPECT_EQ(empty->p_PeekString2(0, "ascii"), String());
  EXPECT_EQ(empty->p_PeekBytes2(0, 5).Length(), 0);
}

// _New refuses to attach a block while one is held, leaving the length at 8. After Discard it
// accepts a caller's block and uses that very pointer. A negative size is refused, while zero is
// accepted.
TEST_F(DataBufferTest, BlockIsGivenOnceUntilDiscarded) {
  c_DataBuffer* buffer = gc_new<c_DataBuffer>()->m_new(8, false);
  EXPECT_FALSE(buffer->_New(4));
  EXPECT_EQ(buffer->length, 8);
  buffer->Discard();
  EXPECT_EQ(buffer->data, nullptr);
  EXPECT_EQ(buffer->length, 0);
  buffer->Discard();  // nothing to free twice
  void* block = std::malloc(5);
  EXPECT_TRUE(buffer->_New(5, block));
  EXPECT_EQ(buffer->data, block);
  EXPECT_FALSE(gc_new<c_DataBuffer>()->_New(-1));
  EXPECT_TRUE(gc_new<c_DataBuffer>()->_New(0));
}

class DataBufferFileTest : public DataBufferTest {
 protected:
  // Each process gets its own directory under the temp path, named by its process id, so
  // concurrent test processes do not share files. TearDown removes it before the base fixture's
  // checks run.
  void SetUp() override {
    DataBufferTest::SetUp();
    dir_ =
        std::filesystem::temp_directory_path() / ("net_databuffer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    DataBufferTest::TearDown();
  }
  KXGame host;  // _Load reads through the host's loader
  String Write(const char* name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    // Binary mode writes the zero and 0xFF bytes of the content exactly as given.
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    return String(path.c_str());
  }
  std::filesystem::path dir_;
};

TEST_F(DataBufferFileTest, LoadTakesTheWholeFile) {
  // The zero first byte and the 0xFF last byte show that loading neither stops at a NUL nor alters
  // high bytes anywhere in the 10000.
  std::string content(10000, 'x');  // more than one 4096-byte piece
  content[0] = 0;
  content[9999] = static_cast<char>(0xFF);
  const String path = Write("data.bin", content);
  c_DataBuffer* buffer = gc_new<c_DataBuffer>()->m_new2();
  ASSERT_TRUE(buffer->_Load(path));
  ASSERT_EQ(buffer->length, 10000);
  EXPECT_EQ(std::memcmp(buffer->data, content.data(), content.size()), 0);
  EXPECT_FALSE(buffer->_Load(path)) << "a buffer gets its block once";

  // An empty file still loads successfully, with length 0, while a missing file makes _Load return
  // false.
  c_DataBuffer* empty_file = gc_new<c_DataBuffer>()->m_new2();
  EXPECT_TRUE(empty_file->_Load(Write("empty.bin", "")));
  EXPECT_EQ(empty_file->length, 0);
  EXPECT_FALSE(gc_new<c_DataBuffer>()->m_new2()->_Load(String((dir_ / "missing").c_str())));
}

// A thread whose body loads a file into a buffer and hands it back.
class LoadThread : public c_Thread {
 public:
  // This runs on the started thread. _LoadAsync is given the thread itself, whose Result the test
  // later expects to be the buffer.
  void Run__UNSAFE__() override { loaded = buffer->_LoadAsync(path, this); }
  // Besides the base marking, the buffer is marked too, so the collector keeps it alive while this
  // thread holds it.
  void mark() override {
    c_Thread::mark();
    gc_mark_q(buffer);
  }
  gc_ref<c_DataBuffer> buffer;
  String path;
  bool loaded = false;
};

TEST_F(DataBufferFileTest, LoadAsyncHandsTheBufferBackAsTheThreadsResult) {
  const struct {
    const char* name;
    bool exists;
  } cases[] = {{"file present", true}, {"file missing", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadThread* thread = gc_new<LoadThread>();
    thread->buffer = gc_new<c_DataBuffer>()->m_new2();
    // A missing path is built inside the test directory, so it is certain not to exist.
    thread->path = c.exists ? Write("async.txt", "hello") : String((dir_ / "nope").c_str());
    thread->Start();
    // The loop polls about once a millisecond for up to 10000 tries. The assertion after it fails
    // if the thread never finished.
    for (int i = 0; i < 10000 && thread->state.load() != KXThread::kFinished; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(thread->IsRunning());
    EXPECT_EQ(thread->loaded, c.exists);
    // On success the thread's result is the same buffer. On failure it is null, and the buffer is
    // left empty, so PeekString2 returns an empty string.
    EXPECT_EQ(thread->Result(), c.exists ? thread->buffer.get() : nullptr);
    EXPECT_EQ(thread->buffer->p_PeekString2(0, "ascii"), c.exists ? String("hello") : String());
  }
}

}  // namespace
