// The heap checker. It lists an object's references by running the object's own mark() with
// the collector's trace hook set, so it checks exactly what the collector would scan.
#include "runtime/heapcheck.h"

#include <cstdio>
#include <unordered_map>

#include "runtime/gc.h"
#include "runtime/gc_internal.h"

namespace {

// The enumerators index kListNames, so the free list is reported by the name "garbage".
enum ListId { kUnmarked, kQueued, kMarked, kFree };
const char* const kListNames[] = {"unmarked", "queued", "marked", "garbage"};

// One check's state: `where` records the list of every object found on a walk, `problems` collects
// the report text and `count` counts every problem found.
struct Checker {
  std::unordered_map<const gc_object*, ListId> where;
  std::string problems;
  int count = 0;

  template <class... Args>
  void Problem(const char* format, Args... args) {
    // After eight problems the rest are still counted but not written, which keeps the report
    // short; each line is cut to 255 characters.
    if (++count > 8) return;
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    problems += line;
    problems += '\n';
  }

  // Walks one list, checking its links and the colour of each object; returns its bytes.
  int64_t WalkList(gc_link* list, ListId id) {
    int64_t bytes = 0;
    for (gc_link* node = list->next; node != list; node = node->next) {
      // A node whose successor does not point back ends the walk of this list, as its links no
      // longer form one circle.
      if (node->next->prev != node) {
        Problem("broken links in the %s list at %p", kListNames[id], static_cast<void*>(node));
        return bytes;
      }
      const gc_object* object = static_cast<const gc_object*>(node);
      // An object met a second time, in an earlier list or in this one, ends the walk; a repeat
      // within one circular list would otherwise never reach the sentinel again.
      if (!where.emplace(object, id).second) {
        Problem("object %p is in two lists", static_cast<const void*>(object));
        return bytes;
      }
      // The colour rules of the invariant in gc.h; garbage may have any colour but the static one.
      const int color = object->gc_color();
      if (color == gc_object::kStaticColor) {
        Problem("static object %p is in the %s list", static_cast<const void*>(object),
                kListNames[id]);
      } else if (id == kUnmarked && color != gc_markbit) {
        Problem("unmarked object %p has the reached colour", static_cast<const void*>(object));
      } else if ((id == kQueued || id == kMarked) && color == gc_markbit) {
        Problem("%s object %p has the unreached colour", kListNames[id],
                static_cast<const void*>(object));
      }
      bytes += object->gc_size();
    }
    return bytes;
  }

  // Checks one reference from a live object (or a root, when `from` is null).
  void CheckReference(const gc_object* from, const gc_object* to) {
    const auto found = where.find(to);
    const char* source = from ? kListNames[where[from]] : "root";
    if (found == where.end()) {
      // A target found in no list is allowed only with the static colour, such as the shared empty
      // arrays.
      if (to->gc_color() != gc_object::kStaticColor) {
        Problem("%s %p refers to %p, which is not a collected object", source,
                static_cast<const void*>(from), static_cast<const void*>(to));
      }
    } else if (found->second == kFree) {
      Problem("%s %p refers to garbage %p", source, static_cast<const void*>(from),
              static_cast<const void*>(to));
    } else if (found->second == kUnmarked && (!from || where[from] == kMarked)) {
      Problem("%s %p refers to unmarked %p (a store without the write barrier?)", source,
              static_cast<const void*>(from), static_cast<const void*>(to));
    }
  }
};

// Module-level because the trace hook is a plain function pointer with no context argument.
Checker* g_checker = nullptr;
const gc_object* g_tracing = nullptr;

void OnReference(gc_object* referent) { g_checker->CheckReference(g_tracing, referent); }

}  // namespace

std::string gc_check_heap() {
  Checker checker;
  const int64_t unmarked = checker.WalkList(&gc_unmarked_list, kUnmarked);
  const int64_t queued = checker.WalkList(&gc_queued_list, kQueued);
  const int64_t marked = checker.WalkList(&gc_marked_list, kMarked);
  const int64_t garbage = checker.WalkList(&gc_free_list, kFree);
  // The walked sizes must equal the collector's byte counters.
  if (unmarked + queued + marked != gc_alloced_bytes) {
    checker.Problem("live objects hold %lld bytes but gc_alloced_bytes is %lld",
                    static_cast<long long>(unmarked + queued + marked),
                    static_cast<long long>(gc_alloced_bytes));
  }
  if (marked != gc_marked_bytes) {
    checker.Problem("marked objects hold %lld bytes but gc_marked_bytes is %lld",
                    static_cast<long long>(marked), static_cast<long long>(gc_marked_bytes));
  }
  if (garbage != gc_free_bytes) {
    checker.Problem("garbage holds %lld bytes but gc_free_bytes is %lld",
                    static_cast<long long>(garbage), static_cast<long long>(gc_free_bytes));
  }
  // Tracing references is skipped when the lists are inconsistent.
  if (!checker.problems.empty()) return checker.problems;  // the lists cannot be trusted

  g_checker = &checker;
  gc_trace_hook = OnReference;
  // With the hook set, mark() only reports references: Reach hands each to the hook and returns
  // false, so no object changes list or colour.
  for (const auto& [object, id] : checker.where) {
    if (id == kFree) continue;
    g_tracing = object;
    const_cast<gc_object*>(object)->mark();
  }
  g_tracing = nullptr;
  // Roots are checked with a null source, so any root that is still unmarked is reported.
  for (gc_root* root = gc_root::first(); root; root = root->next()) {
    if (gc_object* object = root->gc_root_object()) checker.CheckReference(nullptr, object);
  }
  // Clearing the hook lets gc_mark_q and gc_mark mark normally again.
  gc_trace_hook = nullptr;
  g_checker = nullptr;
  return checker.problems;
}
