// Collector internals shared with the debugger stop and the test build's heap checker; not
// for game-side code.
#pragma once

#include <cstdint>

#include "runtime/gc.h"

// While set, gc_mark_q and gc_mark hand every non-null reference to this function instead of
// marking it. The heap checker uses it to list an object's references through its own mark().
extern void (*gc_trace_hook)(gc_object* referent);

// The live (not garbage) heap object at this address, or null if there is none.
gc_object* gc_find_object(uintptr_t address);

// Destroys garbage from the front of the free list until at least `bytes` have been destroyed
// or the list is empty. Every allocation does this for its own size.
void gc_destroy_garbage(int64_t bytes);
