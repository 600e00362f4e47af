// The growable stacks and the int-keyed red-black map: growth, NIL-clearing of vacated slots,
// the red-black invariants under every insertion order, and collection of their contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <random>
#include <vector>

#include "runtime/containers.h"
#include "runtime/stacks.h"
#include "tests/runtime/collector_fixture.h"
#include "tests/support/string_print.h"

namespace {

// A collectable object carrying only an int id, so tests can tell instances apart and check which
// value a map node holds. Two probes with the same id are still distinct objects.
struct Probe : Object {
  int id = 0;
  // Returns this, so that gc_new<Probe>()->m_new(i) allocates and sets the id in one expression.
  Probe* m_new(int i) {
    id = i;
    return this;
  }
};

// The generic stack's operations, opened up for an object instance.
class ProbeStack : public Stack<Probe*> {
 public:
  using Stack::Clear;
  using Stack::Contains;
  using Stack::Get;
  using Stack::Push;
  using Stack::PushRange;
  using Stack::PushRest;
  using Stack::SetLength;
  using Stack::ToArray;
};

using ProbeMap = IntMap<Probe*>;
using ProbeNode = MapNode<Probe*>;

// Pushes the items one at a time through p_Push4, so a stack built here grows by the same path the
// tests exercise.
c_Stack2* StackOf(std::initializer_list<const char*> items) {
  c_Stack2* stack = gc_new<c_Stack2>()->m_new();
  for (const char* item : items) stack->p_Push4(item);
  return stack;
}

// Copies the live items into a std::vector, so whole contents can be compared with one EXPECT_EQ
// and printed on failure.
std::vector<String> Contents(c_Stack2* stack) {
  const Array<String> items = stack->p_ToArray();
  return std::vector<String>(items.begin(), items.end());
}

// [SECTION] Stacks

TEST(Stack, GrowsFromNothingToTenToThirty) {
  c_Stack2* stack = gc_new<c_Stack2>()->m_new();
  EXPECT_EQ(stack->m_data.Length(), 0);
  for (int i = 1; i <= 31; ++i) {
    stack->p_Push4(String(i));
    // The expected capacities fit max(new length, 2 × old length + 10). The first push gives
    // max(1, 10) = 10, the 11th gives max(11, 30) = 30 and the 31st gives max(31, 70) = 70.
    const int expected = i <= 10 ? 10 : i <= 30 ? 30 : 70;
    ASSERT_EQ(stack->m_data.Length(), expected) << "after " << i << " pushes";
  }
  EXPECT_EQ(stack->p_Length2(), 31);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(stack->p_Get(i), String(i + 1));
}

TEST(Stack, SetLength) {
  struct Case {
    const char* name;
    int pushed;
    int n;
    int capacity;  // expected afterwards
    int length;
  };
  // Traced with the same rule: 12 pushes leave capacity 30, and asking for 31 gives max(31, 2 × 12
  // + 10) = 34. Three pushes then 25 gives max(25, 16) = 25, and an empty stack asked for 5 still
  // gets 10.
  const Case cases[] = {
      {"shrink to nothing keeps the capacity", 3, 0, 10, 0},
      {"grow an empty stack", 0, 5, 10, 5},
      {"grow beyond twice the length", 3, 25, 25, 25},
      {"grow by one past the capacity", 12, 31, 34, 31},
      {"negative counts as zero", 3, -4, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c_Stack2* stack = gc_new<c_Stack2>()->m_new();
    for (int i = 0; i < c.pushed; ++i) stack->p_Push4("x");
    stack->p_Length(c.n);
    EXPECT_EQ(stack->m_data.Length(), c.capacity);
    EXPECT_EQ(stack->p_Length2(), c.length);
    // Every slot beyond the length holds the empty string: nothing stays alive there.
    for (int i = c.length; i < stack->m_data.Length(); ++i) {
      // Compares the representation pointer, not the value, so a slot passes only if it shares the
      // empty string's representation and keeps no old string alive.
      EXPECT_EQ(stack->m_data[i].GetRep(), &String::nullRep) << "slot " << i;
    }
    // When the stack grows past what was pushed, the newly exposed slots read as empty strings.
    for (int i = std::min(c.pushed, c.length); i < c.length; ++i)
      EXPECT_EQ(stack->p_Get(i), String());
  }
}

TEST(Stack, PushRangesAndCopies) {
  const Array<String> source{"a", "b", "c", "d"};
  c_Stack2* stack = StackOf({"x"});
  // Two items from index 1 (b, c). Counts of zero or below add nothing, and the two-argument form
  // appends from index 3 to the end (d).
  stack->p_Push5(source, 1, 2);
  stack->p_Push5(source, 0, 0);
  stack->p_Push5(source, 0, -3);
  stack->p_Push6(source, 3);
  EXPECT_EQ(Contents(stack), (std::vector<String>{"x", "b", "c", "d"}));

  c_Stack2* copy = gc_new<c_Stack2>()->m_new2(source);
  // The stack copies the array it is built from rather than sharing its representation.
  EXPECT_NE(copy->m_data.rep(), source.rep()) << "the stack owns a copy";
  EXPECT_EQ(Contents(copy), (std::vector<String>{"a", "b", "c", "d"}));

  // An empty stack hands back the shared empty array representation rather than allocating one.
  EXPECT_EQ(gc_new<c_Stack2>()->m_new()->p_ToArray().rep(), &Array<String>::empty_rep);
}

TEST(Stack, ClearKeepsTheCapacity) {
  c_Stack2* stack = StackOf({"a", "b", "c"});
  stack->p_Clear();
  EXPECT_EQ(stack->p_Length2(), 0);
  // Three pushes gave capacity 10, and clearing keeps all of it.
  EXPECT_EQ(stack->m_data.Length(), 10);
  for (const String& slot : stack->m_data) EXPECT_EQ(slot, String());
}

TEST(Stack, StringStackJoins) {
  c_StringStack* stack = gc_new<c_StringStack>()->m_new2();
  // An empty stack joins to the empty string.
  EXPECT_EQ(stack->p_Join("|"), String());
  stack->p_Push4("KOVA_v2.0");
  stack->p_Push4("");
  stack->p_Push4("7");
  // The empty item still contributes its separators, so two bars appear in a row.
  EXPECT_EQ(stack->p_Join("|"), String("KOVA_v2.0||7"));
  c_StringStack* from = gc_new<c_StringStack>()->m_new(Array<String>{"a", "b"});
  EXPECT_EQ(from->p_Join(", "), String("a, b"));
}

// Contains compares pointers: twin has the same id as a but is not found, while a pushed null is
// found.
TEST(Stack, ObjectStackComparesByReference) {
  ProbeStack* stack = gc_new<ProbeStack>();
  Probe* a = gc_new<Probe>()->m_new(1);
  Probe* twin = gc_new<Probe>()->m_new(1);
  stack->Push(a);
  stack->Push(nullptr);
  EXPECT_TRUE(stack->Contains(a));
  EXPECT_TRUE(stack->Contains(nullptr));
  EXPECT_FALSE(stack->Contains(twin));
  stack->SetLength(0);
  EXPECT_FALSE(stack->Contains(a));
  EXPECT_EQ(stack->m_data[0], nullptr) << "a vacated slot holds null";
}

// [SECTION] Red-black map

// Checks the tree below `node` and returns its black height: keys ordered, parent links
// right, no red node with a red child, the same number of black nodes on every path.
int CheckSubtree(ProbeNode* node, ProbeNode* parent, long long low, long long high) {
  // A missing child counts as one black leaf, so a lone black node reports a black height of 2.
  if (!node) return 1;
  EXPECT_EQ(node->m_parent, parent) << "parent link of " << node->m_key;
  // The bounds are long long and start at LLONG_MIN and LLONG_MAX, so keys equal to INT_MIN or
  // INT_MAX still lie strictly inside them.
  EXPECT_GT(node->m_key, low);
  EXPECT_LT(node->m_key, high);
  EXPECT_TRUE(node->m_color == ProbeNode::kRed || node->m_color == ProbeNode::kBlack);
  if (node->m_color == ProbeNode::kRed) {
    EXPECT_FALSE(node->m_left && node->m_left->m_color == ProbeNode::kRed) << node->m_key;
    EXPECT_FALSE(node->m_right && node->m_right->m_color == ProbeNode::kRed) << node->m_key;
  }
  const int left = CheckSubtree(node->m_left, node, low, node->m_key);
  const int right = CheckSubtree(node->m_right, node, node->m_key, high);
  EXPECT_EQ(left, right) << "black heights below " << node->m_key;
  return left + (node->m_color == ProbeNode::kBlack ? 1 : 0);
}

void CheckRedBlack(ProbeMap* map) {
  // An empty map has no root to check.
  if (!map->m_root) return;
  EXPECT_EQ(map->m_root->m_color, ProbeNode::kBlack);
  CheckSubtree(map->m_root, nullptr, LLONG_MIN, LLONG_MAX);
}

void Shape(ProbeNode* node, std::vector<long long>& out) {
  if (!node) {
    out.push_back(LLONG_MIN);
    return;
  }
  // Preorder walk that packs key and colour into one number and records LLONG_MIN for each missing
  // child. Two trees yield equal vectors only when keys, colours and shape all match.
  out.push_back(node->m_key * 4LL + node->m_color);
  Shape(node->m_left, out);
  Shape(node->m_right, out);
}

TEST(IntMap, InsertionKeepsTheRedBlackInvariants) {
  std::vector<int> ascending(300);
  std::iota(ascending.begin(), ascending.end(), 0);
  std::vector<int> descending(ascending.rbegin(), ascending.rend());
  std::vector<int> shuffled = ascending;
  // The fixed seed makes the shuffled order the same on every run.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::vector<int> zigzag;
  // Inserts from both ends in turn: 0, 299, 1, 298 and so on.
  for (int i = 0; i < 150; ++i) zigzag.insert(zigzag.end(), {i, 299 - i});
  const std::vector<int> extremes = {0, INT_MAX, INT_MIN, -1, 1, INT_MAX - 1, INT_MIN + 1};
  const struct {
    const char* name;
    const std::vector<int>& keys;
  } orders[] = {{"ascending", ascending},
                {"descending", descending},
                {"shuffled", shuffled},
                {"zigzag", zigzag},
                {"extreme keys", extremes}};

  for (const auto& order : orders) {
    SCOPED_TRACE(order.name);
    ProbeMap* map = gc_new<ProbeMap>()->m_new();
    for (size_t i = 0; i < order.keys.size(); ++i) {
      const int key = order.keys[i];
      ASSERT_TRUE(map->p_Set(key, gc_new<Probe>()->m_new(key)));
      CheckRedBlack(map);
      // Stops at the first broken invariant, so one fault does not repeat for every later
      // insertion.
      if (::testing::Test::HasFailure()) return;
    }
    for (int key : order.keys) {
      ASSERT_TRUE(map->p_Contains(key));
      EXPECT_EQ(map->p_FindNode(key)->m_value->id, key);
    }
    // A key known to be absent: 2 is not among the seven extreme keys, and -5 lies outside 0..299.
    EXPECT_FALSE(map->p_Contains(order.keys.size() == 7 ? 2 : -5));
  }
}

TEST(IntMap, SettingAnExistingKeyReplacesOnlyTheValue) {
  ProbeMap* map = gc_new<ProbeMap>()->m_new();
  EXPECT_FALSE(map->p_Contains(3));
  EXPECT_EQ(map->p_FindNode(3), nullptr);
  // Because 7 and 40 share no factor, key * 7 % 40 visits each of 0..39 exactly once, in scrambled
  // order. Each probe's id is the loop index, not the map key.
  for (int key = 0; key < 40; ++key) map->p_Insert(key * 7 % 40, gc_new<Probe>()->m_new(key));
  std::vector<long long> before, after;
  Shape(map->m_root, before);

  Probe* replacement = gc_new<Probe>()->m_new(999);
  // Setting an existing key returns false, and the shape and colours recorded before must stay
  // identical.
  EXPECT_FALSE(map->p_Set(21, replacement));
  Shape(map->m_root, after);
  EXPECT_EQ(before, after);
  EXPECT_EQ(map->p_FindNode(21)->m_value, replacement);
}

// [SECTION] Collection

gc_global<ProbeMap*> g_map;
// Held through gc_global, so the stacks and map count as roots for the collector.
gc_global<ProbeStack*> g_stack;
gc_global<c_Stack2*> g_strings;

class ContainerCollection : public CollectorTest {};

TEST_F(ContainerCollection, ContentsSurviveCyclesAndVacatedSlotsDoNot) {
  g_map = gc_new<ProbeMap>()->m_new();
  g_stack = gc_new<ProbeStack>();
  g_strings = gc_new<c_Stack2>()->m_new();
  std::vector<Probe*> probes;
  // 101 is prime, so i * 37 % 101 gives a distinct key for each i in 0..99.
  for (int i = 0; i < 100; ++i) {
    probes.push_back(gc_new<Probe>()->m_new(i));
    g_map->p_Set(i * 37 % 101, probes.back());
    g_stack->Push(probes.back());
    g_strings->p_Push4(String(i));
    if (i % 10 == 0) {
      // Runs a collection step every ten insertions, so marking interleaves with the growth of all
      // three containers.
      gc_collect_step(nullptr);
      EXPECT_EQ(gc_check_heap(), "");
    }
  }
  for (int cycle = 0; cycle < 2; ++cycle) {
    FinishCycle();
    EXPECT_EQ(gc_check_heap(), "");
  }
  // Each probe is reachable through both the map and the stack, so none may reach the garbage
  // list.
  for (Probe* probe : probes) EXPECT_EQ(ListOf(probe), "unmarked");  // alive
  EXPECT_EQ(g_strings->p_Get(99), String(99));

  // The stack's vacated slots keep nothing alive; the map still holds every probe.
  g_map = nullptr;
  g_stack->SetLength(50);
  FinishCycle();  // the map was queued as a root before it was dropped: it lasts one more cycle
  FinishCycle();
  // Probes 0..49 are still in the stack's first 50 slots. Probes 50..99 were held only by the
  // dropped map and by the vacated slots, so they must now be garbage.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ListOf(probes[i]), i < 50 ? "unmarked" : "garbage") << i;
  // Releases the remaining roots before the fixture's heap check in TearDown.
  g_stack = nullptr;
  g_strings = nullptr;
}

}  // namespace
