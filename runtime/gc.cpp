// The incremental collector: allocation with lazy destruction of garbage, the small-block
// caches, marking, the byte-paced collection step and the sweep. See gc.h for the invariant.
#include "runtime/gc.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/error.h"
#include "runtime/gc_internal.h"

// [SECTION] State

#define KX_EMPTY_LIST(list) gc_link list = {&list, &list}
constinit KX_EMPTY_LIST(gc_free_list);
constinit KX_EMPTY_LIST(gc_marked_list);
constinit KX_EMPTY_LIST(gc_unmarked_list);
constinit KX_EMPTY_LIST(gc_queued_list);
#undef KX_EMPTY_LIST

int gc_markbit = 0;
int64_t gc_alloced_bytes = 0;
int64_t gc_max_alloced_bytes = 0;
int64_t gc_marked_bytes = 0;
int64_t gc_new_bytes = 0;
int64_t gc_free_bytes = 0;
std::atomic<int64_t> gc_ext_new_bytes{0};

void (*gc_trace_hook)(gc_object* referent) = nullptr;

namespace {

// Recycled blocks of 0, 8, ..., 56 bytes, one singly linked list per size, linked through
// their first word.
constexpr int kCacheLimit = 64;  // blocks of this many bytes and more go back to the C heap
// C heap blocks of this many bytes and more are mapped on their own (gc_init).
constexpr size_t kSeparateBlockBytes = size_t{1} << 20;
struct CachedBlock {
  CachedBlock* next;
};
CachedBlock* gc_cache[kCacheLimit / 8];

int RoundUp8(int size) { return (size + 7) & ~7; }

void Unlink(gc_link* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
}

void Append(gc_link* list, gc_link* node) {
  node->prev = list->prev;
  node->next = list;
  list->prev->next = node;
  list->prev = node;
}

void MoveTo(gc_link* list, gc_object* object) {
  Unlink(object);
  Append(list, object);
}

// Moves every node of `from` to the end of `to`, leaving `from` empty; constant time.
void Splice(gc_link* to, gc_link* from) {
  if (from->next == from) return;
  gc_link* first = from->next;
  gc_link* last = from->prev;
  first->prev = to->prev;
  to->prev->next = first;
  last->next = to;
  to->prev = last;
  from->next = from->prev = from;
}

// Destroys the first object of the free list: runs its destructor (which releases strings,
// textures, sockets, buffers) and returns its memory.
void DestroyFirstGarbage() {
  gc_object* object = static_cast<gc_object*>(gc_free_list.next);
  Unlink(object);
  const int size = object->gc_size();
  object->~gc_object();
  gc_object_free(object, size);
}

// Moves an unmarked object to the marked list and scans it.
void Blacken(gc_object* object) {
  gc_marked_bytes += object->gc_size();
  MoveTo(&gc_marked_list, object);
  object->mark();
}

}  // namespace

// [SECTION] Allocation

void gc_destroy_garbage(int64_t bytes) {
  const int64_t target = gc_free_bytes > bytes ? gc_free_bytes - bytes : 0;
  while (gc_free_bytes > target) DestroyFirstGarbage();
}

namespace {

void* ObjectMemory(int size, bool zeroed) {
  size = RoundUp8(size);
  gc_new_bytes += size;

  gc_destroy_garbage(size);  // garbage is destroyed in proportion to what is allocated

  void* memory = nullptr;
  if (size < kCacheLimit && gc_cache[size / 8]) {
    CachedBlock* block = gc_cache[size / 8];
    gc_cache[size / 8] = block->next;
    memory = block;
    if (zeroed) std::memset(memory, 0, static_cast<size_t>(size));
  } else {
    // calloc takes large blocks straight from fresh pages, which are zero already and cost
    // no memory until they are written.
    memory = zeroed ? std::calloc(1, static_cast<size_t>(size)) : std::malloc(size);
  }
  if (!memory) kxFail(kxMessage::OutOfMemory);
  return memory;
}

}  // namespace

void* gc_object_alloc(int size) { return ObjectMemory(size, false); }

void* gc_object_alloc_zeroed(int size) { return ObjectMemory(size, true); }

void kxClearBytes(void* memory, size_t bytes) {
  auto* begin = static_cast<unsigned char*>(memory);
#ifdef __linux__
  // The whole pages inside the range are handed back to the system, which maps them again as
  // zero pages when they are next touched: clearing a large block that was never written (or
  // no longer is needed) then neither touches it nor keeps it resident. The memory is the C
  // heap's, private and anonymous, so its pages read as zero afterwards; the partial pages at
  // either end are cleared in place.
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) / page * page;
  if (bytes >= kClearByPagesBytes && to > from &&
      madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) {
    std::memset(begin, 0, from - reinterpret_cast<uintptr_t>(begin));
    std::memset(reinterpret_cast<void*>(to), 0, reinterpret_cast<uintptr_t>(begin) + bytes - to);
    return;
  }
#endif
  std::memset(begin, 0, bytes);
}

void gc_object_link(gc_object* object, int size) {
  size = RoundUp8(size);
  object->gc_word = size | gc_markbit;
  Append(&gc_unmarked_list, object);
  gc_alloced_bytes += size;
  if (gc_alloced_bytes > gc_max_alloced_bytes) gc_max_alloced_bytes = gc_alloced_bytes;
}

void gc_object_free(void* memory, int size) {
  gc_free_bytes -= size;
  if (size < kCacheLimit) {
    CachedBlock* block = static_cast<CachedBlock*>(memory);
    block->next = gc_cache[size / 8];
    gc_cache[size / 8] = block;
  } else {
    std::free(memory);
  }
}

void gc_ext_malloced(int64_t bytes) { gc_ext_new_bytes.fetch_add(bytes); }

// [SECTION] Marking

// Gives an unmarked object the reached colour and returns true; false for null, for objects
// already reached and for static ones. While the trace hook is set, the hook sees every
// reference instead and nothing is reached.
static bool Reach(gc_object* object) {
  if (!object) return false;
  if (gc_trace_hook) [[unlikely]] {
    gc_trace_hook(object);
    return false;
  }
  if (object->gc_color() != gc_markbit) return false;
  object->gc_word ^= 1;
  return true;
}

void gc_mark_q(gc_object* object) {
  if (Reach(object)) MoveTo(&gc_queued_list, object);
}

void gc_mark(gc_object* object) {
  if (Reach(object)) Blacken(object);
}

void gc_mark() {
  for (gc_root* root = gc_root::first(); root; root = root->next()) {
    gc_mark_q(root->gc_root_object());
  }
}

void gc_mark_queued(int64_t limit) {
  while (gc_marked_bytes < limit && gc_queued_list.next != &gc_queued_list) {
    Blacken(static_cast<gc_object*>(gc_queued_list.next));
  }
}

void gc_sweep() {
  if (gc_marked_bytes != gc_alloced_bytes) {
    Splice(&gc_free_list, &gc_unmarked_list);
    gc_free_bytes += gc_alloced_bytes - gc_marked_bytes;
  }
  Splice(&gc_unmarked_list, &gc_marked_list);
  gc_alloced_bytes = gc_marked_bytes;
  gc_marked_bytes = 0;
  gc_markbit ^= 1;
}

void gc_collect_step(gc_object* root) {
  gc_mark(root);
  const int64_t ext_bytes = gc_ext_new_bytes.load();
  if (gc_new_bytes + ext_bytes > kGcSweepBytes) {
    gc_ext_new_bytes.fetch_sub(ext_bytes);
    gc_mark_queued(INT64_MAX);
    gc_sweep();
    gc_mark();
    gc_new_bytes = 0;
  } else {
    // Mark in proportion to allocation, so the marking is done by the time 8 MiB are new.
    gc_mark_queued(gc_new_bytes + gc_new_bytes * (gc_alloced_bytes - gc_new_bytes) / kGcSweepBytes);
  }
}

void gc_init() {
  for (gc_link* list : {&gc_free_list, &gc_marked_list, &gc_unmarked_list, &gc_queued_list}) {
    list->next = list->prev = list;
  }
#ifdef M_MMAP_THRESHOLD
  // Blocks of a mebibyte and more (decoded images and sounds, files read whole, the big
  // tables) get pages of their own, which go back to the system the moment the block is freed.
  // Left to itself the C library raises this bound to the size of the largest block freed so
  // far, and the blocks that follow stay in its heaps after they are freed: the pixels given
  // up after the loading screen would then still count as the process's memory.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kSeparateBlockBytes));
#endif
}

// [SECTION] Root registry

gc_root::gc_root() {
  next_ = head_;
  if (head_) head_->prev_ = this;
  head_ = this;
}

gc_root::~gc_root() {
  if (prev_) {
    prev_->next_ = next_;
  } else {
    head_ = next_;
  }
  if (next_) next_->prev_ = prev_;
}

// [SECTION] Object

int Object::Compare(Object* other) {
  const auto a = reinterpret_cast<uintptr_t>(this), b = reinterpret_cast<uintptr_t>(other);
  return a < b ? -1 : a > b ? 1 : 0;
}

String Object::debug() { return String("+Object\n"); }

gc_object* gc_find_object(uintptr_t address) {
  for (gc_link* list : {&gc_unmarked_list, &gc_queued_list, &gc_marked_list}) {
    for (gc_link* node = list->next; node != list; node = node->next) {
      gc_object* object = static_cast<gc_object*>(node);
      if (reinterpret_cast<uintptr_t>(object) == address) return object;
    }
  }
  return nullptr;
}
