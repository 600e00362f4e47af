// Collected objects and the incremental mark-and-sweep collector: the object header, the base
// classes of game-side classes, object creation, the write barrier, the root registry and
// the collection step. Depends on the String type (for Object::debug).
//
// THE INVARIANT
// Every heap object sits in exactly one of four circular lists, and its colour (the low two
// bits of its size-and-colour word) tells how far the current cycle has got with it:
//
//   list       colour              meaning
//   unmarked   == gc_markbit       not reached yet in this cycle
//   queued     != gc_markbit       reached; its references not yet scanned
//   marked     != gc_markbit       reached and scanned
//   free       (any)               garbage found by a sweep, destroyed lazily by allocations
//
// Objects that do not live on the heap (the shared empty arrays, objects on the stack) have
// colour 3 and are never touched.
//
//   No marked object refers to an unmarked one.
//
// Scanning an object (moving it to the marked list and running its mark()) queues everything
// it refers to, and the write barrier queues every object stored into a field, an array
// element or a module global, so a reference from a marked object can only point at a queued
// or marked object. Roots are queued when a cycle begins and stores into them go through the
// barrier, so they are never unmarked either. Once the queue is empty everything reachable is
// marked, and the sweep can hand the whole unmarked list to the free list in one splice.
//
// Collection runs only at safe points between host callbacks, when no game code is on the
// stack: local variables are not roots, and an object held only by a local there is garbage.
//
// PHASES OF A CYCLE
// gc_mark() queues the roots; every collection step scans queued objects in proportion to the
// bytes allocated since the last sweep; once more than 8 MiB (collected plus external bytes)
// have been allocated, the step finishes the marking, sweeps, and queues the roots again.
//
// RULES FOR CODE THAT HOLDS OBJECT REFERENCES
// - Create objects with gc_new<T>(...) and arrays with Array<T>(n); `new T` does not compile.
// - Hold references in fields as gc_ref<T>, in arrays as Array<T*> (whose elements are
//   gc_refs), and in module globals as gc_global<T*> or gc_global<Array<T>>. Assigning to any
//   of these (and to an Array) is the write barrier; a gc_global is a registered root from
//   its construction on. Constructors may initialise fields without the barrier: a new object
//   is unmarked, and an unmarked object may refer to anything.
// - A class's mark() calls gc_mark_q on each of its reference fields.
// - Collected objects belong to the main thread; only gc_ext_malloced may be called elsewhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/kxstring.h"

// [SECTION] Object header and base classes

// The links of the circular list an object sits in; a list's sentinel is a bare gc_link.
struct gc_link {
  gc_link* next;
  gc_link* prev;
};

class gc_object : public gc_link {
 public:
  static constexpr int kStaticColor = 3;  // colour of objects the collector never touches

  constexpr gc_object() noexcept : gc_link{nullptr, nullptr}, gc_word(kStaticColor) {}
  gc_object(const gc_object&) = delete;
  gc_object& operator=(const gc_object&) = delete;
  virtual ~gc_object() = default;
  // Queues (gc_mark_q) every object this one refers to.
  virtual void mark() {}

  int gc_size() const { return gc_word & ~7; }
  int gc_color() const { return gc_word & 3; }

  // Collected objects are made only by gc_new, which constructs into collector memory.
  static void* operator new(std::size_t) = delete;
  static void* operator new[](std::size_t) = delete;

  // The object's accounted size in bytes (a multiple of 8) above the low three bits, its
  // colour in the low two. Owned by the collector.
  int gc_word;
};

// The base of every game-side class.
class Object : public gc_object {
 public:
  virtual bool Equals(Object* other) { return this == other; }
  // Orders objects by identity: -1, 0 or 1 as this object's address is below, equal to or
  // above the other's.
  virtual int Compare(Object* other);
  // The text the debugger stop shows for the object.
  virtual String debug();
};

// The base of interface classes; inherited virtually. A reference of interface type points
// into the implementing object, which the collector finds with a dynamic cast.
class gc_interface {
 public:
  virtual ~gc_interface() = default;
};

// What the host's callback gate catches. Nothing in this program throws one.
class ThrowableObject : public Object {};

// [SECTION] Collector state

extern gc_link gc_free_list;      // garbage awaiting destruction
extern gc_link gc_marked_list;    // reached and scanned in this cycle
extern gc_link gc_unmarked_list;  // not yet reached in this cycle
extern gc_link gc_queued_list;    // reached, references not yet scanned
extern int gc_markbit;            // the colour that means "not yet reached"; flips every sweep
// Byte counters. They are 64 bits wide so that a heap beyond 2 GiB is still counted right.
extern int64_t gc_alloced_bytes;      // bytes of all objects that are not garbage
extern int64_t gc_max_alloced_bytes;  // the highest gc_alloced_bytes so far
extern int64_t gc_marked_bytes;       // bytes marked in this cycle
extern int64_t gc_new_bytes;          // bytes allocated since the last sweep
extern int64_t gc_free_bytes;         // bytes on the free list
// Bytes of memory outside the collector (pixels, samples, file data) allocated since the last
// sweep; may be added to from any thread.
extern std::atomic<int64_t> gc_ext_new_bytes;

// A cycle ends with a sweep once more than this many bytes have been allocated since the last.
constexpr int64_t kGcSweepBytes = 8 * 1024 * 1024;

// [SECTION] Allocation

// Memory for a new object of `size` bytes. Destroys garbage in proportion to the size first.
void* gc_object_alloc(int size);
// The same, with every byte zero. A large block comes from fresh pages that are not resident
// until they are written, so a big table nobody writes costs no memory.
void* gc_object_alloc_zeroed(int size);
// Blocks at least this large are cleared by kxClearBytes a page at a time.
constexpr size_t kClearByPagesBytes = size_t{1} << 20;
// Sets `bytes` bytes to zero. A block of at least kClearByPagesBytes of the C heap has its whole
// pages given back instead of written, so that clearing a table that is zero already (or that
// nothing will read for a while) touches nothing and leaves it costing no memory.
void kxClearBytes(void* memory, size_t bytes);
// Puts a newly constructed object on the unmarked list with its size and the current colour.
void gc_object_link(gc_object* object, int size);
// Returns the memory of a destroyed object of `size` bytes.
void gc_object_free(void* memory, int size);
// Reports bytes allocated outside the collector; thread-safe.
void gc_ext_malloced(int64_t bytes);

template <class T, class... Args>
T* gc_new(Args&&... args) {
  static_assert(std::is_base_of_v<gc_object, T>, "only collected classes come from gc_new");
  static_assert(sizeof(T) <= 0x7ffffff8);
  void* memory = gc_object_alloc(static_cast<int>(sizeof(T)));
  T* object = ::new (memory) T(std::forward<Args>(args)...);
  gc_object_link(object, static_cast<int>(sizeof(T)));
  return object;
}

// [SECTION] Marking

// The collected object behind a reference of class or interface type.
template <class T>
gc_object* gc_object_of(T* p) {
  if constexpr (std::is_base_of_v<gc_object, T>) {
    return p;
  } else {
    static_assert(std::is_base_of_v<gc_interface, T>, "not a collected class or interface");
    return p ? dynamic_cast<gc_object*>(p) : nullptr;
  }
}

// Queue: an unmarked object becomes queued; anything else is left alone.
void gc_mark_q(gc_object* object);
// Mark at once: an unmarked object is moved to the marked list and scanned.
void gc_mark(gc_object* object);
template <class T>
requires(!std::is_base_of_v<gc_object, T>) void gc_mark_q(T* p) { gc_mark_q(gc_object_of(p)); }
template <class T>
requires(!std::is_base_of_v<gc_object, T>) void gc_mark(T* p) { gc_mark(gc_object_of(p)); }

// The root set: queues the object of every registered global.
void gc_mark();
// Scans queued objects while fewer than `limit` bytes have been marked in this cycle.
void gc_mark_queued(int64_t limit);
// Ends a cycle: the unmarked list becomes garbage and the marked list the new unmarked list.
void gc_sweep();
// One collection step, run after every host callback. `root` (the host's delegate) is marked
// first; it may be null.
void gc_collect_step(gc_object* root);
// Empties the four lists. Called once at start, before anything is allocated.
void gc_init();

// [SECTION] Write barrier: reference slots

// A reference held in a field or an array element. Assigning to it is the write barrier.
template <class T>
class gc_ref {
 public:
  constexpr gc_ref() noexcept = default;
  // Initialising a slot of a new object needs no barrier (see the rules above).
  constexpr gc_ref(T* p) noexcept : p_(p) {}
  gc_ref(const gc_ref&) noexcept = default;

  gc_ref& operator=(T* p) {
    gc_mark_q(p);
    p_ = p;
    return *this;
  }
  gc_ref& operator=(const gc_ref& r) { return *this = r.p_; }

  operator T*() const { return p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

template <class T>
void gc_mark_q(const gc_ref<T>& r) {
  gc_mark_q(r.get());
}
template <class T>
void gc_mark(const gc_ref<T>& r) {
  gc_mark(r.get());
}

// The type a slot of type T is stored as: references to objects become gc_refs.
template <class T>
struct gc_slot {
  using type = T;
};
template <class T>
struct gc_slot<T*> {
  using type = gc_ref<T>;
};
template <class T>
using gc_slot_t = typename gc_slot<T>::type;

// [SECTION] Root registry

// A registered root: gc_mark() queues the object of every live gc_root.
class gc_root {
 public:
  gc_root(const gc_root&) = delete;
  gc_root& operator=(const gc_root&) = delete;
  virtual gc_object* gc_root_object() const = 0;

  static gc_root* first() { return head_; }
  gc_root* next() const { return next_; }

 protected:
  gc_root();
  ~gc_root();

 private:
  static inline constinit gc_root* head_ = nullptr;
  gc_root* next_ = nullptr;
  gc_root* prev_ = nullptr;
};

// A module global holding an object (gc_global<c_Foo*>) or an array (gc_global<Array<int>>).
// Declaring one registers it as a root; assigning to it is the write barrier.
template <class R>
class gc_global final : public gc_slot_t<R>, private gc_root {
 public:
  using Slot = gc_slot_t<R>;
  gc_global() = default;
  using Slot::operator=;
  gc_global& operator=(const gc_global& other) {
    Slot::operator=(other);
    return *this;
  }
  gc_object* gc_root_object() const override { return gc_root_of(static_cast<const Slot&>(*this)); }

 private:
  template <class T>
  static gc_object* gc_root_of(const gc_ref<T>& r) {
    return gc_object_of(r.get());
  }
  template <class A>
  static gc_object* gc_root_of(const A& array) {
    return array.rep();
  }
};
