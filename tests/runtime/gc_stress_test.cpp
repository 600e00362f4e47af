// Churn: many objects of mixed sizes are made, linked and dropped across many collection steps
// and sweeps. Live objects must come through intact, the heap must stay consistent after
// every step, and the heap must settle at a steady size instead of growing.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>

#include "runtime/array.h"
#include "runtime/gc.h"
#include "tests/runtime/collector_fixture.h"

namespace {

struct Blob : Object {
  int id = 0;
  gc_ref<Blob> link;  // another blob, kept alive through this one
  Array<int> data;    // a pattern derived from the id
  String name;
  static inline int64_t destroyed = 0;

  ~Blob() override { ++destroyed; }
  void mark() override {
    gc_mark_q(link);
    gc_mark_q(data);
  }
  static int Pattern(int id, int i) { return id * 2654435761u + i; }
  bool Intact() const {
    for (int i = 0; i < data.Length(); ++i) {
      if (data[i] != Pattern(id, i)) return false;
    }
    return name == String(id);
  }
};

constexpr int kSlots = 400;
gc_global<Array<Blob*>> g_slots;

class CollectorStress : public CollectorTest {};

// Bytes reachable from the slots, counting each object once.
int64_t ReachableBytes() {
  std::unordered_set<const gc_object*> seen;
  int64_t bytes = g_slots.rep()->gc_size();
  for (Blob* blob : g_slots) {
    for (; blob && seen.insert(blob).second; blob = blob->link) {
      bytes += blob->gc_size() + (blob->data.Length() ? blob->data.rep()->gc_size() : 0);
    }
  }
  return bytes;
}

TEST_F(CollectorStress, LiveObjectsSurviveAndGarbageIsReclaimed) {
  std::mt19937 rng(20261212);
  g_slots = Array<Blob*>(kSlots);
  int next_id = 0;
  int sweeps = 0;
  int64_t max_reachable = 0, max_free = 0;
  std::vector<int64_t> heap_after_sweep;

  for (int step = 0; step < 1500; ++step) {
    for (int k = 0; k < 40; ++k) {
      Blob* blob = gc_new<Blob>();
      blob->id = next_id++;
      const unsigned roll = rng() % 100;
      const int length = roll < 60 ? rng() % 8 : roll < 97 ? rng() % 1500 : 20000 + rng() % 40000;
      blob->data = Array<int>(length);
      for (int i = 0; i < length; ++i) blob->data[i] = Blob::Pattern(blob->id, i);
      blob->name = String(blob->id);
      // Link to a slot's blob only when that one links nowhere, so chains stay short.
      Blob* other = g_slots[rng() % kSlots];
      if (other && !other->link && rng() % 2) blob->link = other;
      g_slots[rng() % kSlots] = blob;  // whatever was there may now be garbage
    }

    const int markbit = gc_markbit;
    gc_collect_step(nullptr);
    ASSERT_EQ(gc_check_heap(), "") << "after step " << step;

    for (int i = 0; i < 16; ++i) {
      Blob* blob = g_slots[rng() % kSlots];
      for (; blob; blob = blob->link) ASSERT_TRUE(blob->Intact()) << "blob " << blob->id;
    }
    const int64_t reachable = ReachableBytes();
    max_reachable = std::max(max_reachable, reachable);
    max_free = std::max(max_free, gc_free_bytes);
    if (gc_markbit != markbit) {
      ++sweeps;
      heap_after_sweep.push_back(gc_alloced_bytes);
      // What survives a sweep is what was reachable plus what the cycle saw alive for a while
      // (allocated or reached during it): never more than the live set and one cycle's bytes.
      EXPECT_LE(gc_alloced_bytes, max_reachable + kGcSweepBytes + (2 << 20)) << "sweep " << sweeps;
    }
  }

  for (Blob* blob : g_slots) {
    for (; blob; blob = blob->link) ASSERT_TRUE(blob->Intact()) << "blob " << blob->id;
  }
  EXPECT_GE(sweeps, 10) << "the churn should run through many cycles";
  // Garbage is destroyed as fast as new objects arrive: the free list never holds much more
  // than one cycle's worth, and most blobs ever made have been destroyed.
  EXPECT_LE(max_free, 2 * kGcSweepBytes);
  EXPECT_GE(Blob::destroyed, next_id - 4 * kSlots - 40 * 200);
  // Steady state: the late sweeps leave no more behind than the early ones did.
  const size_t half = heap_after_sweep.size() / 2;
  const int64_t early =
      *std::max_element(heap_after_sweep.begin(), heap_after_sweep.begin() + half);
  const int64_t late = *std::max_element(heap_after_sweep.begin() + half, heap_after_sweep.end());
  EXPECT_LE(late, early * 3 / 2) << "early " << early << ", late " << late;
  g_slots = Array<Blob*>();
}

}  // namespace
