// Runtime core figures: the cost of a collection step, of allocating and dropping small
// objects, and of building and splitting a save-sized text record.
//   build/bench/runtime_bench
#include <benchmark/benchmark.h>

#include <random>

#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/stacks.h"

namespace {

struct Node : Object {
  gc_ref<Node> next;
  void mark() override { gc_mark_q(next); }
};

struct Obj32 : Object {
  int value = 0;
};
static_assert(sizeof(Obj32) == 32);

gc_global<Node*> g_chain;
gc_global<c_Stack2*> g_keep;

// A step after which nothing new was allocated: the heap holds a chain of `range(0)` live
// objects whose marking is complete.
void BM_CollectStepIdle(benchmark::State& state) {
  Node* node = gc_new<Node>();
  g_chain = node;
  for (int i = 1; i < state.range(0); ++i) {
    node->next = gc_new<Node>();
    node = node->next;
  }
  gc_mark_queued(INT64_MAX);
  gc_collect_step(nullptr);
  for (auto _ : state) gc_collect_step(nullptr);
  g_chain = nullptr;
}
BENCHMARK(BM_CollectStepIdle)->Arg(0)->Arg(100000);

// Allocating 32-byte objects that are dropped at once, with a collection step every 1,000
// allocations (a busy update), through sweeps and lazy destruction.
void BM_AllocDrop32(benchmark::State& state) {
  int64_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gc_new<Obj32>());
    if (++count % 1000 == 0) gc_collect_step(nullptr);
  }
  state.SetItemsProcessed(count);
}
BENCHMARK(BM_AllocDrop32);

// A save record: a head and 10,534 "|"-terminated integer fields of mixed width (about
// 60 kB), so that splitting it at "|" gives 10,535 pieces.
constexpr int kRecordFields = 10534;

std::vector<int> RecordValues() {
  std::mt19937 rng(5);
  std::vector<int> values(kRecordFields - 1);
  for (int& v : values) {
    int limit = 1;
    for (int digits = 1 + rng() % 9; digits > 0; --digits) limit *= 10;
    v = static_cast<int>(rng() % limit);
  }
  return values;
}

String BuildRecord(const std::vector<int>& values) {
  c_StringStack* pieces = gc_new<c_StringStack>()->m_new2();
  g_keep = pieces;
  pieces->p_Push4("KOVA_v2.0|");
  const String bar("|");
  for (int v : values) pieces->p_Push4(String(v) + bar);
  return pieces->p_Join(String());
}

// Building the record as the save does: a piece per field, joined once.
void BM_RecordBuild(benchmark::State& state) {
  const std::vector<int> values = RecordValues();
  int64_t bytes = 0;
  for (auto _ : state) {
    const String record = BuildRecord(values);
    bytes = record.Length();
    gc_collect_step(nullptr);
  }
  state.counters["units"] = static_cast<double>(bytes);
  g_keep = nullptr;
}
BENCHMARK(BM_RecordBuild)->Unit(benchmark::kMicrosecond);

// Concatenating the record's pieces one at a time with +, for comparison with the join.
void BM_RecordConcat(benchmark::State& state) {
  const std::vector<int> values = RecordValues();
  const String bar("|");
  for (auto _ : state) {
    String record("KOVA_v2.0|");
    for (int v : values) record = record + String(v) + bar;
    benchmark::DoNotOptimize(record.Length());
  }
}
BENCHMARK(BM_RecordConcat)->Unit(benchmark::kMillisecond);

// Splitting the record into its 10,535 pieces, as the load does.
void BM_RecordSplit(benchmark::State& state) {
  const String record = BuildRecord(RecordValues());
  g_keep = nullptr;
  int pieces = 0;
  for (auto _ : state) {
    pieces = record.Split("|").Length();
    gc_collect_step(nullptr);
  }
  state.counters["pieces"] = pieces;
  state.counters["units"] = record.Length();
}
BENCHMARK(BM_RecordSplit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
