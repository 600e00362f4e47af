// A fixture for tests that watch the collector: each test starts with no garbage left over and
// a fresh cycle begun, and ends with the heap checker's approval.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/gc.h"
#include "runtime/gc_internal.h"
#include "runtime/heapcheck.h"

class CollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FinishCycle();
    gc_destroy_garbage(INT64_MAX);
  }
  void TearDown() override { EXPECT_EQ(gc_check_heap(), ""); }

  // Marks everything reachable, sweeps, and queues the roots for the next cycle: what the
  // collection step does once 8 MiB are new.
  static void FinishCycle() {
    gc_mark_queued(INT64_MAX);
    gc_sweep();
    gc_mark();
    gc_new_bytes = 0;
  }

  // Which of the collector's lists holds the object: "unmarked", "queued", "marked",
  // "garbage", or "none".
  static std::string ListOf(const gc_object* object) {
    const struct {
      gc_link* list;
      const char* name;
    } lists[] = {{&gc_unmarked_list, "unmarked"},
                 {&gc_queued_list, "queued"},
                 {&gc_marked_list, "marked"},
                 {&gc_free_list, "garbage"}};
    for (const auto& l : lists) {
      for (gc_link* node = l.list->next; node != l.list; node = node->next) {
        if (node == object) return l.name;
      }
    }
    return "none";
  }
};
