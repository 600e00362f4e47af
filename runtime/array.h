// Array<T>: the fixed-length array of game-side code, a value holding one pointer to a
// collected representation (a length and the elements inline). One static empty
// representation per element type stands for every empty array, so an array is never null.
// Arrays of object references (Array<c_Foo*>) keep their elements as gc_refs: storing into
// an element is the write barrier. Depends on the collector.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>

#include "runtime/error.h"
#include "runtime/gc.h"

template <class T>
class Array;
template <class T>
inline constexpr bool kIsArray = false;
template <class E>
inline constexpr bool kIsArray<Array<E>> = true;

template <class T>
class Array {
 public:
  using Elem = gc_slot_t<T>;  // the stored element type
  // Whether elements refer to collected objects (objects, interfaces or other arrays).
  static constexpr bool kHoldsObjects = std::is_pointer_v<T> || kIsArray<T>;

  class Rep final : public gc_object {
   public:
    // The accounted byte size of a representation of n elements.
    static constexpr int64_t Bytes(int64_t n) { return DataOffset() + n * int64_t{sizeof(Elem)}; }

    constexpr Rep() noexcept : length(0) {}
    explicit Rep(int n) : length(n) { std::uninitialized_value_construct_n(data(), n); }
    // Over memory that is all zero bytes already, which is each element's value for numbers.
    struct ZeroedMemory {};
    Rep(int n, ZeroedMemory) : length(n) {}
    ~Rep() override { std::destroy_n(data(), length); }
    // Elements are marked at once (not merely queued) when the array itself is marked.
    void mark() override {
      if constexpr (kHoldsObjects) {
        for (int i = 0; i < length; ++i) gc_mark(data()[i]);
      }
    }

    Elem* data() { return reinterpret_cast<Elem*>(reinterpret_cast<char*>(this) + DataOffset()); }
    const Elem* data() const {
      return reinterpret_cast<const Elem*>(reinterpret_cast<const char*>(this) + DataOffset());
    }

    const int length;  // fixed for the representation's life

   private:
    static constexpr int64_t DataOffset() {
      return (int64_t{sizeof(Rep)} + alignof(Elem) - 1) / alignof(Elem) * alignof(Elem);
    }
  };

  constexpr Array() noexcept : rep_(&empty_rep) {}
  // n elements of zero, false, 0.0, null or the empty string; n <= 0 gives the empty array.
  explicit Array(int n) : rep_(n > 0 ? NewRep(n) : &empty_rep) {}
  Array(std::initializer_list<T> values) : Array(static_cast<int>(values.size())) {
    Elem* out = rep_->data();
    for (const T& v : values) *out++ = v;
  }
  Array(const Array&) noexcept = default;

  // Storing an array is the write barrier for it: the array is marked at once.
  Array& operator=(const Array& other) {
    gc_mark(other.rep_);
    rep_ = other.rep_;
    return *this;
  }

  int Length() const { return rep_->length; }
  Elem& operator[](int i) {
    assert(i >= 0 && i < Length() && "array index out of range");
    return rep_->data()[i];
  }
  const Elem& operator[](int i) const {
    assert(i >= 0 && i < Length() && "array index out of range");
    return rep_->data()[i];
  }
  Elem* begin() { return rep_->data(); }
  Elem* end() { return rep_->data() + Length(); }
  const Elem* begin() const { return rep_->data(); }
  const Elem* end() const { return rep_->data() + Length(); }

  // A copy of the elements from..to-1. A negative bound counts from the end (and is raised to
  // 0 if still negative), a bound past the end is lowered to the length, and to <= from gives
  // the empty array.
  Array Slice(int from, int to) const {
    const int n = Length();
    from = Clamp(from, n);
    to = Clamp(to, n);
    if (to <= from) return Array();
    Array out(to - from);
    std::copy(begin() + from, begin() + to, out.begin());
    return out;
  }
  Array Slice(int from) const { return Slice(from, Length()); }

  Rep* rep() const { return rep_; }
  static inline constinit Rep empty_rep{};

 private:
  static int Clamp(int i, int n) {
    if (i < 0) {
      i += n;
      return i < 0 ? 0 : i;
    }
    return i > n ? n : i;
  }
  static Rep* NewRep(int n) {
    const int64_t bytes = Rep::Bytes(n);
    if (bytes > 0x7ffffff8) kxFail(kxMessage::ArrayTooLarge);
    Rep* rep = nullptr;
    if constexpr (std::is_arithmetic_v<Elem>) {
      // A large table of numbers is not written here: its pages stay unused (and cost no
      // memory) until the game first writes them.
      if (bytes >= kLazyZeroBytes) {
        rep = ::new (gc_object_alloc_zeroed(static_cast<int>(bytes)))
            Rep(n, typename Rep::ZeroedMemory{});
      }
    }
    if (!rep) rep = ::new (gc_object_alloc(static_cast<int>(bytes))) Rep(n);
    gc_object_link(rep, static_cast<int>(bytes));
    return rep;
  }
  // Arrays of numbers at least this large start on untouched zero pages.
  static constexpr int64_t kLazyZeroBytes = int64_t{1} << 20;

  Rep* rep_;
};

// Sets the first `count` elements (at most all of them) of an array of numbers to zero; a large
// range that is zero already is not touched (kxClearBytes).
template <class T>
void ArrayClear(Array<T>& a, int count) {
  static_assert(std::is_arithmetic_v<T>, "only arrays of numbers are cleared by their bytes");
  const int n = count < 0 ? 0 : count > a.Length() ? a.Length() : count;
  kxClearBytes(a.begin(), static_cast<size_t>(n) * sizeof(T));
}

template <class T>
void gc_mark_q(const Array<T>& a) {
  gc_mark_q(a.rep());
}
template <class T>
void gc_mark(const Array<T>& a) {
  gc_mark(a.rep());
}
