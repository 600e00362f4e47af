// String: the text type of all game-side code. An immutable sequence of 16-bit code units
// (UTF-16 units; surrogates are never paired) in a reference-counted representation.
// Strings are values, not collected objects. Depends on nothing but the C library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

template <class T>
class Array;

class String {
 public:
  using Char = char16_t;  // one code unit

  // One heap block: this header followed by `length` units, no terminator. The shared empty
  // representation is never freed and its count is never touched, so empty strings may be
  // copied freely on any thread.
  struct Rep {
    int refcount;  // number of String values referring to this block
    int length;    // number of code units that follow the header

    Char* data() { return reinterpret_cast<Char*>(this + 1); }
    const Char* data() const { return reinterpret_cast<const Char*>(this + 1); }
    void retain() {
      if (this != &nullRep) ++refcount;
    }
    void release();

    // A new block of `length` uninitialised units with a count of 1; the empty Rep for 0.
    // A length beyond the int range is a runtime error.
    static Rep* alloc(int64_t length);
  };
  static inline Rep nullRep{1, 0};

  constexpr String() noexcept : rep_(&nullRep) {}
  String(const String& s) noexcept : rep_(s.rep_) { rep_->retain(); }
  String(String&& s) noexcept : rep_(s.rep_) { s.rep_ = &nullRep; }
  ~String() { rep_->release(); }
  String& operator=(const String& s) noexcept {
    s.rep_->retain();
    rep_->release();
    rep_ = s.rep_;
    return *this;
  }
  String& operator=(String&& s) noexcept {
    Rep* old = rep_;
    rep_ = s.rep_;
    s.rep_ = old;
    return *this;
  }

  String(const Char* units, int n);
  // One unit per byte up to the terminating zero; bytes 0x80-0xFF become the units of the
  // same value (Latin-1). A null pointer gives the empty string.
  String(const char* text);
  // Decimal text of the value, as "%i" prints it.
  explicit String(int value);
  static String FromChar(int unit);

  // Reads the rest of an open file and decodes it: UTF-16 with either byte-order mark, else
  // UTF-8 (an optional mark skipped), else, when the UTF-8 is invalid, one unit per byte.
  static String Load(FILE* file);
  // The same decoding of bytes already read.
  static String LoadBytes(const unsigned char* bytes, size_t n);
  // Decodes UTF-8 bytes (no mark expected), or one unit per byte when they are not UTF-8.
  static String FromUtf8(const char* bytes, size_t n);

  int Length() const { return rep_->length; }
  int operator[](int i) const { return rep_->data()[i]; }
  const Char* Data() const { return rep_->data(); }
  // The representation, for callers that need to know whether two strings share one.
  const Rep* GetRep() const { return rep_; }

  friend bool operator==(const String& a, const String& b);
  bool StartsWith(const String& prefix) const;
  bool EndsWith(const String& suffix) const;
  int Find(const String& sub, int start = 0) const;
  int FindLast(const String& sub) const;
  int ToInt() const;

  friend String operator+(const String& a, const String& b);
  String Slice(int from, int to) const;
  String Slice(int from) const { return Slice(from, Length()); }
  String Replace(const String& find, const String& with) const;
  Array<String> Split(const String& separator) const;
  String Join(const Array<String>& pieces) const;
  String ToUpper() const;
  String ToLower() const;

  // Each unit cut to its low 8 bits (file names, C-level messages).
  std::string ToCString() const;
  // UTF-8, one unit at a time: surrogate units are encoded on their own, as three bytes.
  std::string ToUtf8() const;
  static void AppendUtf8(std::string& out, const Char* units, int n);

 private:
  explicit String(Rep* rep) : rep_(rep) {}  // adopts a Rep that already counts this reference
  template <class Map>
  String MapUnits(Map map) const;

  Rep* rep_;
};
