// The heap checker of the test build: walks every object of the collector's lists and checks
// the bookkeeping (links, colours, byte counters) and the invariant of gc.h - that no marked
// object, and no root, refers to an unmarked one, and that nothing live refers to garbage.
#pragma once

#include <string>

// "" when the heap is consistent; otherwise a description of each problem found (at most a
// handful), one per line.
std::string gc_check_heap();
