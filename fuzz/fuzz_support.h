// What the fuzz targets share: a check that stops the run on a broken invariant, and a full
// collection between inputs so that the heap stays small over millions of runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/gc.h"
#include "runtime/gc_internal.h"

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// Marks from the roots, sweeps and destroys everything the input left behind.
inline void FuzzCollect() {
  gc_mark_queued(INT64_MAX);
  gc_sweep();
  gc_mark();
  gc_new_bytes = 0;
  gc_destroy_garbage(INT64_MAX);
}
