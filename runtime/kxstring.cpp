// String operations and the text-file decoder. Every new representation is allocated once,
// at its final size; results equal to an input share that input's representation.
#include "runtime/kxstring.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

#include "runtime/array.h"
#include "runtime/error.h"

// [SECTION] Representation

void String::Rep::release() {
  // The shared empty Rep is skipped, so its count is never written. Any other block is freed as
  // soon as its count drops to zero, and that block holds both the header and the units, as alloc
  // made it.
  if (this != &nullRep && --refcount == 0) std::free(this);
}

String::Rep* String::Rep::alloc(int64_t length) {
  // A length of zero or less gets the shared empty Rep and no allocation, so every empty result
  // shares nullRep.
  if (length <= 0) return &nullRep;
  // The header stores the length as an int. A larger total, such as the sum of two long strings,
  // is a runtime error rather than a wrapped length.
  if (length > INT_MAX) kxFail(kxMessage::StringTooLong);
  // The header and the units come from one malloc block, with the units just after the header. The
  // units are left uninitialised for the caller to fill.
  void* mem = std::malloc(sizeof(Rep) + static_cast<size_t>(length) * sizeof(Char));
  if (!mem) kxFail(kxMessage::OutOfMemory);
  Rep* rep = static_cast<Rep*>(mem);
  rep->refcount = 1;
  rep->length = static_cast<int>(length);
  return rep;
}

// [SECTION] Construction

String::String(const Char* units, int n) : rep_(Rep::alloc(n)) {
  // When n is zero or less, rep_ is nullRep and there is nothing to copy.
  if (n > 0) std::memcpy(rep_->data(), units, static_cast<size_t>(n) * sizeof(Char));
}

// strlen gives a size_t that reaches alloc as int64_t, so a text longer than the int range is
// rejected there instead of being truncated.
String::String(const char* text) : rep_(Rep::alloc(text ? std::strlen(text) : 0)) {
  Char* out = rep_->data();
  // Each byte passes through unsigned char so that high bytes are not sign-extended. For example,
  // 0xE9 becomes unit 0x00E9, not 0xFFE9.
  for (int i = 0; i < rep_->length; ++i) out[i] = static_cast<unsigned char>(text[i]);
}

// The string starts as nullRep so the assignment below has nothing real to release. Sixteen chars
// fit the longest "%i" text, "-2147483648", which is 11 characters plus the terminator.
String::String(int value) : rep_(&nullRep) {
  char text[16];
  std::snprintf(text, sizeof text, "%i", value);
  *this = String(text);
}

String String::FromChar(int unit) {
  // Only the low 16 bits of unit survive. For example, 0x1F600 becomes 0xF600.
  Char c = static_cast<Char>(unit);
  return String(&c, 1);
}

// [SECTION] Queries

bool operator==(const String& a, const String& b) {
  // A shared Rep means equal content, and this also settles two empty strings at once.
  if (a.rep_ == b.rep_) return true;
  return a.Length() == b.Length() &&
         std::memcmp(a.Data(), b.Data(), static_cast<size_t>(a.Length()) * sizeof(String::Char)) ==
             0;
}

// memcmp is used here only for equality. Its byte order is not a unit order on every platform.
static bool UnitsEqual(const String::Char* a, const String::Char* b, int n) {
  return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(String::Char)) == 0;
}

bool String::StartsWith(const String& prefix) const {
  // Checking the length first keeps the compared range inside the receiver.
  return prefix.Length() <= Length() && UnitsEqual(Data(), prefix.Data(), prefix.Length());
}

bool String::EndsWith(const String& suffix) const {
  return suffix.Length() <= Length() &&
         UnitsEqual(Data() + Length() - suffix.Length(), suffix.Data(), suffix.Length());
}

int String::Find(const String& sub, int start) const {
  if (start < 0) start = 0;
  const int n = Length(), m = sub.Length();
  // Example: "abc".Find("c", 5) gives n - m = 2, and 5 > 2, so the result is -1.
  if (start > n - m) return -1;  // also covers an empty sub with start beyond the end
  // An empty sub matches at start itself, so "abc".Find("", 3) returns 3.
  if (m == 0) return start;
  const Char* units = Data();
  const Char first = sub.Data()[0];
  for (int i = start; i <= n - m; ++i) {
    // Comparing the first unit before memcmp skips most positions cheaply.
    if (units[i] == first && UnitsEqual(units + i, sub.Data(), m)) return i;
  }
  return -1;
}

int String::FindLast(const String& sub) const {
  // The search starts at the last position where sub fits. A sub longer than the receiver makes i
  // negative, and the result is -1. An empty sub returns Length().
  for (int i = Length() - sub.Length(); i >= 0; --i) {
    if (UnitsEqual(Data() + i, sub.Data(), sub.Length())) return i;
  }
  return -1;
}

int String::ToInt() const {
  // Reads like the C library's atoi over the first 63 units cut to 8 bits, except that a
  // number beyond the int range saturates instead of wrapping.
  char text[64];
  // At most 63 units are taken, leaving room for the terminator in the 64-byte buffer.
  const int n = Length() < 63 ? Length() : 63;
  for (int i = 0; i < n; ++i) text[i] = static_cast<char>(Data()[i]);
  text[n] = 0;
  // strtoll skips leading whitespace, takes an optional sign, and stops at the first non-digit.
  // Text with no digits yields 0. Values past the long long range come back clamped, so they
  // saturate below as well.
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// [SECTION] Producing new strings

String operator+(const String& a, const String& b) {
  // An empty side returns the other operand shared, with no allocation.
  if (a.Length() == 0) return b;
  if (b.Length() == 0) return a;
  // The sum is taken in int64_t so that two long lengths reach alloc's range check instead of
  // overflowing an int.
  String out(String::Rep::alloc(int64_t{a.Length()} + b.Length()));
  std::memcpy(out.rep_->data(), a.Data(), a.Length() * sizeof(String::Char));
  std::memcpy(out.rep_->data() + a.Length(), b.Data(), b.Length() * sizeof(String::Char));
  return out;
}

String String::Slice(int from, int to) const {
  const int n = Length();
  // Negative indices count from the end. For example, "hello".Slice(-3, -1) gives from 2 and to 4,
  // which is "ll".
  if (from < 0) {
    from += n;
    if (from < 0) from = 0;
  } else if (from > n) {
    from = n;
  }
  if (to < 0) {
    // to is not clamped after adding n. A still-negative to then falls into the from >= to case
    // and gives the empty string.
    to += n;
  } else if (to > n) {
    to = n;
  }
  if (from >= to) return String();
  // The full range returns the receiver shared instead of copying it.
  if (from == 0 && to == n) return *this;
  return String(Data() + from, to - from);
}

String String::Replace(const String& find, const String& with) const {
  const int m = find.Length();
  if (m == 0) return *this;  // nothing to find: no occurrence
  int count = 0;
  // The first pass only counts matches, so the result can be allocated once at its exact size.
  // Each search resumes at p + m, so matches never overlap: "aaa".Replace("aa", "b") finds only
  // position 0 and gives "ba".
  for (int p = Find(find); p >= 0; p = Find(find, p + m)) ++count;
  if (count == 0) return *this;

  // The per-match change in length may be negative. For example, 10 units with 3 matches of "ab"
  // replaced by "xyz" gives 10 + 3 × 1 = 13.
  String out(Rep::alloc(Length() + int64_t{count} * (with.Length() - m)));
  Char* dst = out.rep_->data();
  int copied = 0;
  for (int p = Find(find); p >= 0; p = Find(find, p + m)) {
    // This copies the unchanged gap between the end of the previous match and this one.
    std::memcpy(dst, Data() + copied, (p - copied) * sizeof(Char));
    dst += p - copied;
    std::memcpy(dst, with.Data(), with.Length() * sizeof(Char));
    dst += with.Length();
    copied = p + m;
  }
  // This copies the tail after the last match, or nothing when the match ended the string.
  std::memcpy(dst, Data() + copied, (Length() - copied) * sizeof(Char));
  return out;
}

Array<String> String::Split(const String& separator) const {
  const int m = separator.Length();
  // An empty separator splits the text into single units, so an empty receiver gives an array of
  // length zero.
  if (m == 0) {
    Array<String> units(Length());
    for (int i = 0; i < Length(); ++i) units[i] = String(Data() + i, 1);
    return units;
  }
  int count = 0;
  for (int p = Find(separator); p >= 0; p = Find(separator, p + m)) ++count;
  // count separators give count + 1 pieces, including empty ones at the edges. For example, ",a,"
  // split on "," gives "", "a" and "".
  Array<String> pieces(count + 1);
  if (count == 0) {
    // With no separator found there is one piece, which shares the receiver.
    pieces[0] = *this;
    return pieces;
  }
  int start = 0, j = 0;
  for (int p = Find(separator); p >= 0; p = Find(separator, p + m)) {
    pieces[j++] = String(Data() + start, p - start);
    start = p + m;
  }
  pieces[j] = String(Data() + start, Length() - start);
  return pieces;
}

String String::Join(const Array<String>& pieces) const {
  const int count = pieces.Length();
  if (count == 0) return String();
  if (count == 1) return pieces[0];
  // The receiver is the separator. For example, ["a", "bc", "d"] joined with ", " needs 2 × 2 + 4
  // = 8 units and gives "a, bc, d".
  int64_t total = int64_t{count - 1} * Length();
  for (const String& piece : pieces) total += piece.Length();
  String out(Rep::alloc(total));
  Char* dst = out.rep_->data();
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      std::memcpy(dst, Data(), Length() * sizeof(Char));
      dst += Length();
    }
    std::memcpy(dst, pieces[i].Data(), pieces[i].Length() * sizeof(Char));
    dst += pieces[i].Length();
  }
  return out;
}

// Maps every unit; the receiver is returned shared when no unit changes. A mapping whose
// result does not fit one unit leaves that unit as it is.
template <class Map>
String String::MapUnits(Map map) const {
  auto mapped = [&](Char c) -> Char {
    const wint_t m = map(static_cast<wint_t>(c));
    // towupper and towlower return a wint_t, and a result wider than 16 bits cannot be stored in
    // one unit.
    return m <= 0xFFFF ? static_cast<Char>(m) : c;
  };
  const int n = Length();
  int i = 0;
  while (i < n && mapped(Data()[i]) == Data()[i]) ++i;
  // The scan stops at the first unit that changes. If no unit changes, the receiver is returned
  // shared; otherwise the unchanged prefix is copied as it stands and only the rest is mapped
  // again.
  if (i == n) return *this;
  String out(Rep::alloc(n));
  Char* dst = out.rep_->data();
  std::memcpy(dst, Data(), i * sizeof(Char));
  for (; i < n; ++i) dst[i] = mapped(Data()[i]);
  return out;
}

String String::ToUpper() const {
  // The result follows the LC_CTYPE category of the current C locale.
  return MapUnits([](wint_t c) { return std::towupper(c); });
}

String String::ToLower() const {
  return MapUnits([](wint_t c) { return std::towlower(c); });
}

// [SECTION] Conversions

std::string String::ToCString() const {
  std::string out(Length(), '\0');
  // Units above 0xFF lose their high byte, and a zero unit stays inside the std::string.
  for (int i = 0; i < Length(); ++i) out[i] = static_cast<char>(Data()[i]);
  return out;
}

void String::AppendUtf8(std::string& out, const Char* units, int n) {
  for (int i = 0; i < n; ++i) {
    const unsigned c = units[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Example: 0x00E9 becomes the two bytes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Example: 0x20AC becomes the three bytes 0xE2 0x82 0xAC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

std::string String::ToUtf8() const {
  std::string out;
  // One byte per unit is the minimum length, so ASCII text needs no regrowth.
  out.reserve(Length());
  AppendUtf8(out, Data(), Length());
  return out;
}

// [SECTION] Decoding text files

// Decodes UTF-8 into `out` (which may be null to only count). Returns the unit count, or -1
// when the bytes are not valid UTF-8 of at most three bytes per sequence. Overlong forms and
// surrogate values are accepted as they come.
static int64_t DecodeUtf8(const unsigned char* p, size_t n, String::Char* out) {
  int64_t units = 0;
  size_t i = 0;
  while (i < n) {
    const unsigned lead = p[i];
    unsigned c;
    if (lead < 0x80) {
      c = lead;
      i += 1;
    } else if ((lead & 0xE0) == 0xC0) {
      // The remaining-length check comes before reading p[i + 1], so a sequence cut short at the
      // end is invalid rather than read past the buffer.
      if (n - i < 2 || (p[i + 1] & 0xC0) != 0x80) return -1;
      c = (lead & 0x1F) << 6 | (p[i + 1] & 0x3F);
      i += 2;
    } else if ((lead & 0xF0) == 0xE0) {
      if (n - i < 3 || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) return -1;
      // Example: the bytes E2 82 AC decode to 0x20AC. Three bytes never exceed 0xFFFF, so every
      // sequence yields exactly one unit.
      c = (lead & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
      i += 3;
    } else {
      return -1;  // a stray continuation byte, or a lead byte of four or more
    }
    // With a null out, the call only counts the units.
    if (out) out[units] = static_cast<String::Char>(c);
    ++units;
  }
  return units;
}

String String::Load(FILE* file) {
  std::vector<unsigned char> bytes;
  unsigned char chunk[4096];
  // The file is read in 4096-byte chunks until fread returns 0.
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return LoadBytes(bytes.data(), bytes.size());
}

String String::LoadBytes(const unsigned char* p, size_t n) {
  if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
    const bool big_endian = p[0] == 0xFE;
    // Example: n = 7 gives (7 - 2) / 2 = 2 pairs, and the last byte is ignored.
    const size_t pairs = (n - 2) / 2;  // a trailing odd byte is dropped
    String out(Rep::alloc(static_cast<int64_t>(pairs)));
    for (size_t i = 0; i < pairs; ++i) {
      const unsigned a = p[2 + 2 * i], b = p[3 + 2 * i];
      // Example: the little-endian pair 41 00 becomes unit 0x0041.
      out.rep_->data()[i] = static_cast<Char>(big_endian ? a << 8 | b : b << 8 | a);
    }
    return out;
  }

  // The UTF-16 test runs first, so FF FE is never mistaken for this mark. A file holding only the
  // 3-byte mark decodes to the empty string.
  if (n > 2 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    p += 3;
    n -= 3;
  }
  return FromUtf8(reinterpret_cast<const char*>(p), n);
}

String String::FromUtf8(const char* bytes, size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  // The first pass counts and validates, sizing the Rep exactly. The second pass decodes into that
  // Rep.
  const int64_t units = DecodeUtf8(p, n, nullptr);
  if (units >= 0) {
    String out(Rep::alloc(units));
    DecodeUtf8(p, n, out.rep_->data());
    return out;
  }
  // As in the const char* constructor, each byte becomes the unit of the same value.
  String out(Rep::alloc(static_cast<int64_t>(n)));  // not UTF-8: one unit per byte
  for (size_t i = 0; i < n; ++i) out.rep_->data()[i] = p[i];
  return out;
}
