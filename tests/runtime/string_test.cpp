// String: construction, queries, the operations that make new strings (and share when the
// result equals an input), and decoding text files.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/kxstring.h"
#include "tests/support/string_print.h"

namespace {

// Builds a String from raw code units, each int cast to String::Char, so tests can name units
// beyond Latin-1 directly; for example, Units({'h', 0xE9}) gives a two-unit string.
String Units(std::initializer_list<int> units) {
  std::vector<String::Char> v;
  for (int u : units) v.push_back(static_cast<String::Char>(u));
  return String(v.data(), static_cast<int>(v.size()));
}

// Copies the array's elements into a std::vector so Split results can be compared with EXPECT_EQ
// against a vector literal and printed when they differ.
std::vector<String> Pieces(const Array<String>& a) {
  return std::vector<String>(a.begin(), a.end());
}

// Compares representation pointers, not contents: the tests use it to check that an operation
// handed back its input's own rep instead of building an equal copy.
bool Shares(const String& a, const String& b) { return a.GetRep() == b.GetRep(); }

TEST(String, EmptyStringsShareOneRepresentation) {
  // Five different routes to a zero-length string: default, empty C string, null pointer, zero
  // count and an empty slice. Every one must end on the single nullRep.
  const String cases[] = {String(), String(""), String(static_cast<const char*>(nullptr)),
                          String(u"xyz", 0), String("abc").Slice(2, 2)};
  for (const String& s : cases) {
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.GetRep(), &String::nullRep);
  }
}

TEST(String, CopiesShareAndReleaseTheirRepresentation) {
  String a("shared");
  {
    String b = a;
    String c;
    c = b;
    EXPECT_TRUE(Shares(a, c));
    // The count is 3 because a, b and c all hold the same rep; leaving the block releases b and c,
    // which brings it back to 1.
    EXPECT_EQ(a.GetRep()->refcount, 3);
  }
  EXPECT_EQ(a.GetRep()->refcount, 1);
}

TEST(String, Construction) {
  EXPECT_EQ(String(0), String("0"));
  EXPECT_EQ(String(-42), String("-42"));
  // Checks that the most negative int, which has no positive counterpart, still formats with all
  // its digits.
  EXPECT_EQ(String(INT_MIN), String("-2147483648"));
  EXPECT_EQ(String::FromChar(0x263A), Units({0x263A}));
  // A char* is read byte by byte as Latin-1 units, not decoded as UTF-8, so 0xE9 becomes the unit
  // 0xE9.
  EXPECT_EQ(String("\xE9\x80\xFF"), Units({0xE9, 0x80, 0xFF}));  // Latin-1 bytes
  EXPECT_EQ(String(u"h\u00e9", 2), Units({'h', 0xE9}));
}

TEST(String, Comparison) {
  EXPECT_EQ(String("abc"), String("abc"));
  EXPECT_NE(String("abc"), String("abd"));
  EXPECT_NE(String("abc"), String("ab"));
  EXPECT_TRUE(String("abc").StartsWith(""));
  EXPECT_TRUE(String("abc").StartsWith("ab"));
  EXPECT_FALSE(String("ab").StartsWith("abc"));
  EXPECT_TRUE(String("abc").EndsWith("bc"));
  EXPECT_FALSE(String("abc").EndsWith("ab"));
  EXPECT_FALSE(String("bc").EndsWith("abc"));
}

TEST(String, Slice) {
  struct Case {
    int from, to;
    const char* expected;
  };
  const String s("hello");
  // Negative indices count from the end, and bounds clamp to the string. For example, {2, -1}
  // turns -1 into 4 and yields units 2 and 3, "ll". Any range with from at or past to is empty,
  // and the extreme int values still clamp to the whole string.
  const Case cases[] = {
      {5, 2, ""},
      {5, 5, ""},
      {-100, 2, "he"},
      {0, 1000, "hello"},
      {2, -1, "ll"},
      {-3, 5, "llo"},
      {1, 3, "el"},
      {-1, -1, ""},
      {INT_MIN, INT_MAX, "hello"},
      {INT_MAX, INT_MIN, ""},
      {3, -100, ""},
      {-5, 1, "h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Slice(" << c.from << ", " << c.to << ")");
    EXPECT_EQ(s.Slice(c.from, c.to), String(c.expected));
  }
  EXPECT_EQ(s.Slice(-3), String("llo"));
  // When the clamped range covers the whole string, Slice returns the original rep rather than a
  // copy.
  EXPECT_TRUE(Shares(s.Slice(0, 1000), s));
  EXPECT_TRUE(Shares(s.Slice(-100), s));
}

TEST(String, Find) {
  struct Case {
    const char* text;
    const char* sub;
    int start;
    int expected;
  };
  // An empty needle matches at the start as long as the start is at most the length, so it gives 3
  // for "abc" but -1 at 4. In "aaab", after the mismatch at 0 the search retries at 1, which finds
  // "aab" there.
  const Case cases[] = {
      {"abc", "", 0, 0},         {"abc", "", 3, 3},     {"abc", "", 4, -1},
      {"abc", "c", 5, -1},       {"abc", "c", -7, 2},   {"abcabc", "bc", 2, 4},
      {"abcabc", "abcd", 0, -1}, {"aaab", "aab", 0, 1}, {"abc", "abc", 0, 0},
      {"abc", "x", INT_MAX, -1}, {"", "a", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " find " << c.sub << " from " << c.start);
    EXPECT_EQ(String(c.text).Find(c.sub, c.start), c.expected);
  }
  // FindLast gives the start of the last match, so "abc" in "abcabc" is found at 3, not 0.
  EXPECT_EQ(String("abcabc").FindLast("bc"), 4);
  EXPECT_EQ(String("abcabc").FindLast("abc"), 3);
  EXPECT_EQ(String("abc").FindLast("x"), -1);
  EXPECT_EQ(String("ab").FindLast("abc"), -1);
}

TEST(String, ToInt) {
  struct Case {
    String text;
    int expected;
  };
  // The cases cover skipped leading whitespace, an optional sign and stopping at the first
  // non-digit; a text with no digits reads as 0. Values past the int range saturate to INT_MAX or
  // INT_MIN.
  const Case cases[] = {
      {"  42xyz", 42},
      {"-7", -7},
      {"+15", 15},
      {"x1", 0},
      {"", 0},
      {"\t\n 9", 9},
      {String(std::string(70, '1').c_str()), INT_MAX},    // 63 digits read; saturates
      {String((std::string(63, '0') + "5").c_str()), 0},  // the 64th unit is not read
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {Units({0x133, '4'}), 34},  // units are cut to 8 bits: 0x133 reads as '3'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.ToUtf8());
    EXPECT_EQ(c.text.ToInt(), c.expected);
  }
}

TEST(String, Concatenation) {
  const String a("ab"), empty;
  EXPECT_EQ(a + String("cd"), String("abcd"));
  // Concatenating with an empty string returns the other operand's rep unchanged, whichever side
  // it is on.
  EXPECT_TRUE(Shares(a + empty, a));
  EXPECT_TRUE(Shares(empty + a, a));
  EXPECT_EQ(String("x") + "y" + "z", String("xyz"));
}

TEST(String, Replace) {
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    const char* expected;
  };
  // Matches are taken left to right without overlap, and the output is not searched again. So
  // "aaa" gives "-a" because the search resumes at 2 after the match at 0, and "|a|" gives
  // "||a||". An empty find string leaves the text as it is.
  const Case cases[] = {
      {"aaaa", "aa", "-", "--"}, {"aaa", "aa", "-", "-a"},    {"a.b.c", ".", "::", "a::b::c"},
      {"abc", "abc", "", ""},    {"xabcx", "abc", "", "xx"},  {"abc", "z", "y", "abc"},
      {"abc", "", "y", "abc"},   {"|a|", "|", "||", "||a||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " replace " << c.find << " by " << c.with);
    EXPECT_EQ(String(c.text).Replace(c.find, c.with), String(c.expected));
  }
  const String s("unchanged");
  EXPECT_TRUE(Shares(s.Replace("z", "y"), s));
}

TEST(String, Split) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<String> expected;
  };
  // Separators at either end give empty pieces, and empty text gives one empty piece. An empty
  // separator splits into single units, or into no pieces at all when the text is empty. In
  // "a||b|||c" the first two bars after b match, which leaves "|c".
  const Case cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {",a,", ",", {"", "a", ""}},
      {"", ",", {""}},
      {"", "", {}},
      {"ab", "", {"a", "b"}},
      {"abc", ",", {"abc"}},
      {"a||b|||c", "||", {"a", "b", "|c"}},
      {"KOVA_v2.0|1|2", "|", {"KOVA_v2.0", "1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " split at " << c.separator);
    EXPECT_EQ(Pieces(String(c.text).Split(c.separator)), c.expected);
  }
  // The no-pieces result is the shared empty array, not a fresh zero-length one.
  EXPECT_EQ(String("").Split("").rep(), &Array<String>::empty_rep);
  const String whole("no separator here");
  EXPECT_TRUE(Shares(whole.Split("|")[0], whole));
}

TEST(String, Join) {
  // Joining no pieces gives the empty string, and joining one piece returns that piece's own rep.
  EXPECT_EQ(String(",").Join(Array<String>()), String());
  const String only("only");
  EXPECT_TRUE(Shares(String(",").Join(Array<String>{only}), only));
  EXPECT_EQ(String(", ").Join(Array<String>{"a", "", "c"}), String("a, , c"));
  EXPECT_EQ(String().Join(Array<String>{"a", "b"}), String("ab"));
  // Split and Join undo each other.
  const String record("KOVA_v2.0|5|||x|");
  // The record has adjacent and trailing separators, so the round trip must keep the empty pieces
  // they produce.
  EXPECT_EQ(String("|").Join(record.Split("|")), record);
}

TEST(String, CaseMapping) {
  EXPECT_EQ(String("Hello, World 1").ToUpper(), String("HELLO, WORLD 1"));
  EXPECT_EQ(String("Hello, World 1").ToLower(), String("hello, world 1"));
  const String upper("ALREADY UPPER 7");
  EXPECT_TRUE(Shares(upper.ToUpper(), upper));
  const String lower("already lower");
  EXPECT_TRUE(Shares(lower.ToLower(), lower));
  // Surrogate units are left alone.
  EXPECT_EQ(Units({0xD83D, 'a'}).ToUpper(), Units({0xD83D, 'A'}));
}

TEST(String, Conversions) {
  // ToCString cuts each unit to its low byte, so 0x141 becomes 'A', while ToUtf8 encodes each unit
  // whole.
  EXPECT_EQ(Units({'a', 0x141, 0xE9}).ToCString(), std::string("aA\xE9"));
  EXPECT_EQ(Units({'a', 0xE9, 0x20AC}).ToUtf8(), std::string("a\xC3\xA9\xE2\x82\xAC"));
}

// [SECTION] Decoding files

String LoadBytes(const std::string& bytes) {
  // An anonymous temporary file gives Load a real FILE*. The rewind is needed because without it
  // Load would start at the end of what was just written.
  FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  String s = String::Load(file);
  std::fclose(file);
  return s;
}

TEST(StringLoad, DecodesEveryEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    String expected;
  };
  // A FE FF or FF FE mark selects UTF-16 in that byte order and drops an odd trailing byte. An EF
  // BB BF mark is skipped. Two- and three-byte UTF-8 sequences decode, overlong and surrogate
  // forms included. Invalid, stray, cut-off and four-byte sequences fall back to one unit per
  // byte.
  const Case cases[] = {
      {"empty file", "", String()},
      {"plain ASCII", "KOVA_v2.0|1", String("KOVA_v2.0|1")},
      {"UTF-16 big-endian", std::string("\xFE\xFF\x00\x41\x20\xAC", 6), Units({'A', 0x20AC})},
      {"UTF-16 little-endian, odd byte dropped", std::string("\xFF\xFE\x41\x00\x42", 5),
       Units({'A'})},
      {"UTF-16 mark alone", "\xFF\xFE", String()},
      {"UTF-8 two and three bytes", "\xC3\xA9\xE2\x82\xAC", Units({0xE9, 0x20AC})},
      {"UTF-8 mark skipped",
       "\xEF\xBB\xBF"
       "A",
       String("A")},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", String()},
      {"mark then invalid byte", "\xEF\xBB\xBF\xFF", Units({0xFF})},
      {"invalid continuation", "\xC3\x28", Units({0xC3, 0x28})},
      {"stray continuation byte",
       "a\x80"
       "b",
       Units({'a', 0x80, 'b'})},
      {"four-byte sequence", "\xF0\x9F\x98\x80", Units({0xF0, 0x9F, 0x98, 0x80})},
      {"sequence cut off at the end", "ab\xE2\x82", Units({'a', 'b', 0xE2, 0x82})},
      {"overlong form accepted", "\xC0\x80", Units({0})},
      {"encoded surrogate accepted", "\xED\xA0\xBD", Units({0xD83D})},
      {"zero bytes kept", std::string("a\0b", 3), Units({'a', 0, 'b'})},
      {"two bytes, not a mark", "\xEF\xBB", Units({0xEF, 0xBB})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadBytes(c.bytes), c.expected);
  }
}

TEST(StringLoad, ReadsFilesLargerThanOneChunk) {
  std::string text;
  // Each repeat is 4 bytes that decode to 2 units, so 3000 repeats make 6000 units. Checking the
  // length and the final pair at 5998 and 5999 shows that nothing is lost or doubled over the
  // whole input.
  for (int i = 0; i < 3000; ++i) text += "\xE2\x82\xAC|";  // 12,000 bytes of euro signs
  const String s = LoadBytes(text);
  ASSERT_EQ(s.Length(), 6000);
  EXPECT_EQ(s[5998], 0x20AC);
  EXPECT_EQ(s[5999], '|');
}

TEST(StringLoad, ArbitraryBytesDecodeSafely) {
  // Random byte buffers (run under AddressSanitizer in CI): never a read out of bounds, never
  // more units than bytes; and text made of valid sequences always round-trips exactly.
  std::mt19937 rng(1234);
  const char* const pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xEF\xBF\xBF", "|", "\xDF\xBF"};
  for (int round = 0; round < 3000; ++round) {
    // The random part is 0 to 39 bytes. Every third round puts a UTF-8 mark in front and every
    // seventh round a UTF-16 mark of either order, so each decoder also sees random bytes.
    std::string random(rng() % 40, '\0');
    for (char& b : random) b = static_cast<char>(rng());
    if (round % 3 == 0) random.insert(0, "\xEF\xBB\xBF");
    if (round % 7 == 0) random.insert(0, rng() % 2 ? "\xFF\xFE" : "\xFE\xFF");
    // Each decoded unit consumes at least one byte, so the unit count can never exceed the byte
    // count.
    ASSERT_LE(static_cast<size_t>(LoadBytes(random).Length()), random.size());

    std::string valid;
    // The valid text is built only from complete one- to three-byte sequences, including the
    // largest two- and three-byte values, so decoding and re-encoding must reproduce the same
    // bytes.
    for (int i = rng() % 30; i > 0; --i) valid += pieces[rng() % 6];
    ASSERT_EQ(LoadBytes(valid).ToUtf8(), valid);
  }
}

}  // namespace
