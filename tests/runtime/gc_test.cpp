// The collector: what survives a cycle and what becomes garbage, the write barrier on fields,
// arrays and globals, the pacing of the collection step, lazy destruction and block reuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "runtime/array.h"
#include "runtime/gc.h"
#include "tests/runtime/collector_fixture.h"

namespace {

struct Cell : Object {
  gc_ref<Cell> left;
  gc_ref<Cell> right;
  String label;
  static inline int destroyed = 0;

  ~Cell() override { ++destroyed; }
  void mark() override {
    gc_mark_q(left);
    gc_mark_q(right);
  }
};

struct IThing : virtual gc_interface {};
struct Thing : Object, virtual IThing {};

gc_global<Cell*> g_root;
gc_global<Array<Cell*>> g_cells;
gc_global<IThing*> g_thing;
gc_global<Array<Array<int>>> g_nested;

class Collector : public CollectorTest {
 protected:
  void SetUp() override {
    g_root = nullptr;
    g_cells = Array<Cell*>();
    g_thing = nullptr;
    CollectorTest::SetUp();
  }
};

TEST_F(Collector, ObjectHeldOnlyByALocalIsGarbageAtTheSweep) {
  Cell* local = gc_new<Cell>();
  EXPECT_EQ(ListOf(local), "unmarked");
  FinishCycle();
  EXPECT_EQ(ListOf(local), "garbage");
}

TEST_F(Collector, ObjectStoredIntoAMarkedObjectSurvives) {
  g_root = gc_new<Cell>();
  gc_mark_queued(INT64_MAX);
  ASSERT_EQ(ListOf(g_root), "marked");

  Cell* child = gc_new<Cell>();
  g_root->left = child;  // the barrier queues it
  EXPECT_EQ(ListOf(child), "queued");
  EXPECT_EQ(gc_check_heap(), "");

  FinishCycle();
  EXPECT_EQ(ListOf(child), "unmarked");  // survived, and unreached again for the new cycle
  FinishCycle();
  EXPECT_EQ(ListOf(child), "unmarked");
  EXPECT_EQ(g_root->left, child);
}

TEST_F(Collector, HeapCheckerCatchesAStoreWithoutTheBarrier) {
  struct RawHolder : Object {
    Cell* raw = nullptr;  // deliberately not a gc_ref
    void mark() override { gc_mark_q(raw); }
  };
  gc_global<RawHolder*> holder;
  holder = gc_new<RawHolder>();
  gc_mark_queued(INT64_MAX);
  holder->raw = gc_new<Cell>();
  EXPECT_NE(gc_check_heap().find("without the write barrier"), std::string::npos);
  holder->raw = nullptr;
}

TEST_F(Collector, StoresIntoGlobalsAreRootsAndBarriered) {
  gc_mark_queued(INT64_MAX);  // this cycle's marking is done...
  g_root = gc_new<Cell>();    // ...when a new object is stored into a global
  EXPECT_EQ(ListOf(g_root), "queued");
  Cell* kept = g_root;
  for (int cycle = 0; cycle < 3; ++cycle) {
    FinishCycle();
    EXPECT_EQ(ListOf(kept), "queued") << "cycle " << cycle;  // queued again as a root
  }
}

TEST_F(Collector, ArraysMarkTheirElementsAtOnceAndBarrierTheirStores) {
  Array<Cell*> cells(3);
  cells[0] = gc_new<Cell>();
  cells[2] = gc_new<Cell>();
  g_cells = cells;  // storing an array marks it at once
  EXPECT_EQ(ListOf(cells.rep()), "marked");
  EXPECT_EQ(ListOf(cells[0]), "queued");  // by the barrier on the element store

  // In the next cycle everything is unreached again and the array is queued as a root;
  // scanning it marks its elements at once.
  FinishCycle();
  ASSERT_EQ(ListOf(cells.rep()), "queued");
  ASSERT_EQ(ListOf(cells[0]), "unmarked");
  gc_mark_queued(1);
  EXPECT_EQ(ListOf(cells.rep()), "marked");
  EXPECT_EQ(ListOf(cells[0]), "marked");
  EXPECT_EQ(ListOf(cells[2]), "marked");

  Cell* late = gc_new<Cell>();
  g_cells[1] = late;
  EXPECT_EQ(ListOf(late), "queued");
  EXPECT_EQ(gc_check_heap(), "");

  FinishCycle();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ListOf(g_cells[i]), "unmarked") << i;
}

TEST_F(Collector, ArraysOfArraysKeepTheirInnerArrays) {
  Array<Array<int>> outer(2);
  outer[0] = Array<int>(5);
  outer[0][4] = 7;
  g_nested = outer;
  for (int cycle = 0; cycle < 3; ++cycle) FinishCycle();
  EXPECT_EQ(ListOf(outer[0].rep()), "unmarked");
  EXPECT_EQ(outer[0][4], 7);
  g_nested = Array<Array<int>>();
}

TEST_F(Collector, InterfaceReferencesKeepTheirObjects) {
  Thing* thing = gc_new<Thing>();
  g_thing = thing;
  FinishCycle();
  FinishCycle();
  EXPECT_EQ(ListOf(thing), "queued");
  EXPECT_EQ(static_cast<IThing*>(g_thing), static_cast<IThing*>(thing));
}

TEST_F(Collector, EmptyArraysAreSharedAndNeverCollected) {
  EXPECT_EQ(Array<int>(0).rep(), &Array<int>::empty_rep);
  EXPECT_EQ(Array<int>(-3).rep(), &Array<int>::empty_rep);
  EXPECT_EQ(Array<Cell*>().rep(), &Array<Cell*>::empty_rep);
  EXPECT_EQ(Array<int>::empty_rep.gc_color(), gc_object::kStaticColor);
  FinishCycle();
  EXPECT_EQ(ListOf(&Array<int>::empty_rep), "none");
}

TEST(Array, SliceClampsItsBounds) {
  const Array<int> five{10, 11, 12, 13, 14};
  struct Case {
    int from, to;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {-2, 5, {13, 14}},         {1, 3, {11, 12}}, {-100, 2, {10, 11}}, {3, 100, {13, 14}},
      {0, -1, {10, 11, 12, 13}}, {3, 3, {}},       {4, 2, {}},          {-1, -3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Slice(" << c.from << ", " << c.to << ")");
    const Array<int> slice = five.Slice(c.from, c.to);
    EXPECT_EQ(std::vector<int>(slice.begin(), slice.end()), c.expected);
    if (c.expected.empty()) {
      EXPECT_EQ(slice.rep(), &Array<int>::empty_rep);
    }
  }
  const Array<int> copy = five.Slice(0);
  EXPECT_NE(copy.rep(), five.rep());  // a slice is always a copy
}

TEST(Array, NewElementsAreZeroed) {
  const Array<float> floats(4);
  const Array<bool> flags(3);
  const Array<String> strings(2);
  const Array<Cell*> cells(2);
  for (float f : floats) EXPECT_EQ(f, 0.0f);
  for (bool b : flags) EXPECT_FALSE(b);
  for (const String& s : strings) EXPECT_EQ(s.GetRep(), &String::nullRep);
  for (Cell* c : cells) EXPECT_EQ(c, nullptr);
}

// Resident memory of this process, in bytes.
int64_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return int64_t{resident} * sysconf(_SC_PAGESIZE);
}

TEST(Array, ALargeTableOfNumbersCostsMemoryOnlyWhereItIsWritten) {
  constexpr int kCount = 5500000;  // 21 MiB of floats
  constexpr int64_t kBytes = int64_t{kCount} * 4;
  const int64_t before = ResidentBytes();
  Array<float> table(kCount);
  const int64_t made = ResidentBytes();
  EXPECT_LT(made - before, kBytes / 4) << "a new table is written as it is made";
  for (int i : {0, 1, kCount / 2, kCount - 1}) EXPECT_EQ(table[i], 0.0f) << i;

  for (float& f : table) f = 1;
  const int64_t written = ResidentBytes();
  EXPECT_GT(written - made, kBytes * 3 / 4);
  // Cleared, its whole pages go back (and read as zero); what lies beyond the range stays.
  ArrayClear(table, 5000000);
  EXPECT_GT(written - ResidentBytes(), kBytes / 2);
  for (int i : {0, 1023, 1024, 4999999}) EXPECT_EQ(table[i], 0.0f) << i;
  for (int i : {5000000, 5000001, kCount - 1}) EXPECT_EQ(table[i], 1.0f) << i;
}

TEST(Array, ClearSetsExactlyTheFirstElementsToZero) {
  // Small ranges are written; large ones go by pages, with the partial pages at either end
  // written. The array's elements start 16 bytes into its block, so no range is aligned.
  const struct {
    int length, count;
    int zeroed;  // elements that end up zero
  } cases[] = {
      {10, 4, 4},
      {10, 10, 10},
      {10, 11, 10},
      {10, -1, 0},
      {10, 0, 0},
      {300000, 262144, 262144},
      {300000, 262145, 262145},
      {300000, 299999, 299999},
      {600000, 1 << 19, 1 << 19},
      {600000, 600000, 600000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " of " << c.length);
    Array<int> a(c.length);
    for (int& v : a) v = 7;
    ArrayClear(a, c.count);
    int first_kept = c.length;
    for (int i = 0; i < c.length; ++i) {
      if (a[i] != 0) {
        first_kept = i;
        break;
      }
    }
    EXPECT_EQ(first_kept, c.zeroed);
    for (int i = c.zeroed; i < c.length; ++i) ASSERT_EQ(a[i], 7) << i;
  }
}

TEST_F(Collector, ExternalBytesTriggerTheSweep) {
  Cell* local = gc_new<Cell>();
  const int markbit = gc_markbit;
  gc_ext_malloced(kGcSweepBytes - gc_new_bytes);  // exactly at the threshold: not yet
  gc_collect_step(nullptr);
  EXPECT_EQ(gc_markbit, markbit);
  EXPECT_EQ(ListOf(local), "unmarked");

  gc_ext_malloced(1);
  gc_collect_step(nullptr);
  EXPECT_NE(gc_markbit, markbit);
  EXPECT_EQ(gc_ext_new_bytes.load(), 0);
  EXPECT_EQ(gc_new_bytes, 0);
  EXPECT_EQ(ListOf(local), "garbage");
}

TEST_F(Collector, CollectedBytesTriggerTheSweep) {
  const int markbit = gc_markbit;
  Array<char> half(kGcSweepBytes / 2);
  gc_collect_step(nullptr);
  EXPECT_EQ(gc_markbit, markbit);
  Array<char> other_half(kGcSweepBytes / 2);
  gc_collect_step(nullptr);
  EXPECT_NE(gc_markbit, markbit);
  EXPECT_EQ(ListOf(half.rep()), "garbage");
}

TEST_F(Collector, StepMarksInProportionToAllocation) {
  // A chain of cells hanging from a root: once the roots are queued, each step should scan
  // only a share of it, growing with the bytes allocated since the sweep.
  constexpr int kCells = 4000;
  Cell* cell = gc_new<Cell>();
  g_root = cell;
  for (int i = 1; i < kCells; ++i) {
    cell->right = gc_new<Cell>();
    cell = cell->right;
  }
  FinishCycle();
  const int64_t cell_bytes = g_root->gc_size();

  gc_collect_step(nullptr);
  EXPECT_EQ(gc_marked_bytes, 0) << "a step with nothing allocated marks nothing";

  Array<char> allocation(20000);
  const int64_t allocated = gc_new_bytes;
  gc_collect_step(nullptr);
  EXPECT_GE(gc_marked_bytes, allocated);
  EXPECT_LT(gc_marked_bytes, allocated + allocated * gc_alloced_bytes / kGcSweepBytes + cell_bytes);
  EXPECT_LT(gc_marked_bytes, kCells * cell_bytes) << "the chain is not finished in one step";

  for (int i = 0; i < 1000 && gc_queued_list.next != &gc_queued_list; ++i) {
    Array<char> more(20000);
    gc_collect_step(nullptr);
  }
  EXPECT_EQ(gc_marked_bytes, kCells * cell_bytes) << "marking finishes before the sweep is due";
}

TEST_F(Collector, DestructorsRunLazilyAndReleaseStrings) {
  const String label("held by a cell");
  Cell* cell = gc_new<Cell>();
  cell->label = label;
  EXPECT_EQ(label.GetRep()->refcount, 2);
  const int destroyed = Cell::destroyed;

  FinishCycle();
  ASSERT_EQ(ListOf(cell), "garbage");
  EXPECT_EQ(Cell::destroyed, destroyed) << "the sweep destroys nothing";
  EXPECT_EQ(label.GetRep()->refcount, 2);

  gc_new<Cell>();  // an allocation destroys as much garbage as it takes
  EXPECT_EQ(Cell::destroyed, destroyed + 1);
  EXPECT_EQ(label.GetRep()->refcount, 1);
  EXPECT_EQ(gc_free_bytes, 0);
}

TEST_F(Collector, ArraysOfStringsReleaseThemWhenDestroyed) {
  const String piece("piece");
  {
    Array<String> pieces(3);
    for (String& s : pieces) s = piece;
  }
  EXPECT_EQ(piece.GetRep()->refcount, 4);
  FinishCycle();
  gc_destroy_garbage(INT64_MAX);
  EXPECT_EQ(piece.GetRep()->refcount, 1);
}

TEST_F(Collector, SmallBlocksAreRecycled) {
  struct Small : Object {
    int value = 0;
  };
  static_assert(sizeof(Small) < 64);
  void* first = gc_new<Small>();
  FinishCycle();
  gc_destroy_garbage(INT64_MAX);
  EXPECT_EQ(static_cast<void*>(gc_new<Small>()), first);
}

TEST_F(Collector, TheStepsRootSurvivesWithoutBeingAGlobal) {
  Cell* delegate = gc_new<Cell>();
  delegate->left = gc_new<Cell>();
  Cell* bystander = gc_new<Cell>();
  gc_collect_step(delegate);
  EXPECT_EQ(ListOf(delegate), "marked");
  FinishCycle();
  EXPECT_EQ(ListOf(delegate), "unmarked");
  EXPECT_EQ(ListOf(delegate->left), "unmarked");
  EXPECT_EQ(ListOf(bystander), "garbage");
}

TEST(Object, IdentityOperations) {
  Object* a = gc_new<Object>();
  Object* b = gc_new<Object>();
  EXPECT_TRUE(a->Equals(a));
  EXPECT_FALSE(a->Equals(b));
  EXPECT_EQ(a->Compare(a), 0);
  EXPECT_EQ(a->Compare(b), -b->Compare(a));
  EXPECT_NE(a->Compare(b), 0);
  EXPECT_EQ(a->debug(), String("+Object\n"));
}

}  // namespace
