// What the fuzz targets share: a check that stops the run on a broken invariant, and a full
// collection between inputs so that the heap stays small over millions of runs.
#pragma once

#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "runtime/gc.h"
#include "runtime/gc_internal.h"

// Marks from the roots, sweeps and destroys everything the input left behind.
inline void FuzzCollect() {
  gc_mark_queued(INT64_MAX);
  gc_sweep();
  gc_mark();
  gc_new_bytes = 0;
  gc_destroy_garbage(INT64_MAX);
}
