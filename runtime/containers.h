// The two generic containers of game-side code: a growable stack over an array, and an
// ordered map from int keys to values (a red-black tree). Each instance the program uses is
// its own class built on these templates and gives the operations their public names
// (c_Stack2 below, the display-mode stack and map beside the display modes, the event-source
// stack beside the sockets). Depends on the collector and arrays.
#pragma once

#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/kxstring.h"

// [SECTION] Stack

template <class T>
class Stack : public Object {
 public:
  // Written into slots that fall out of use, so that they keep nothing alive.
  static inline const T m_NIL{};

  Array<T> m_data;   // the backing store; its length is the capacity
  int m_length = 0;  // elements in use: m_data[0 .. m_length - 1]

  void mark() override { gc_mark_q(m_data); }

 protected:
  void Init(const Array<T>& values) {
    m_data = values.Slice(0);
    m_length = values.Length();
  }
  void Push(T value) {
    if (m_length == m_data.Length()) Grow(m_length * 2 + 10);
    m_data[m_length++] = value;
  }
  void PushRange(const Array<T>& values, int offset, int count) {
    for (int i = 0; i < count; ++i) Push(values[offset + i]);
  }
  void PushRest(const Array<T>& values, int offset) {
    PushRange(values, offset, values.Length() - offset);
  }
  Array<T> ToArray() const { return m_data.Slice(0, m_length); }
  // Shrinking writes NIL into the vacated slots; growing past the capacity reallocates. A
  // negative length counts as 0.
  void SetLength(int n) {
    if (n < 0) n = 0;
    for (int i = n; i < m_length; ++i) m_data[i] = m_NIL;
    if (n > m_data.Length()) Grow(n > m_length * 2 + 10 ? n : m_length * 2 + 10);
    m_length = n;
  }
  T Get(int i) const {
    assert(i >= 0 && i < m_length && "stack index out of range");
    return m_data[i];
  }
  void Clear() {
    for (int i = 0; i < m_length; ++i) m_data[i] = m_NIL;
    m_length = 0;
  }
  bool Contains(T value) const {
    for (int i = 0; i < m_length; ++i) {
      if (static_cast<T>(m_data[i]) == value) return true;
    }
    return false;
  }

 private:
  void Grow(int capacity) {
    Array<T> bigger(capacity);
    for (int i = 0; i < m_length; ++i) bigger[i] = m_data[i];
    m_data = bigger;
  }
};

// [SECTION] Int-keyed red-black map

template <class V>
class MapNode : public Object {
 public:
  static constexpr int kRed = -1;
  static constexpr int kBlack = 1;

  int m_key = 0;
  gc_ref<MapNode> m_right;
  gc_ref<MapNode> m_left;
  gc_slot_t<V> m_value{};
  int m_color = kRed;
  gc_ref<MapNode> m_parent;

  MapNode* m_new(int key, V value, int color, MapNode* parent) {
    m_key = key;
    m_value = value;
    m_color = color;
    m_parent = parent;
    return this;
  }
  void mark() override {
    gc_mark_q(m_right);
    gc_mark_q(m_left);
    gc_mark_q(m_value);
    gc_mark_q(m_parent);
  }
};

template <class V>
class Map : public Object {
 public:
  using Node = MapNode<V>;
  gc_ref<Node> m_root;  // null when empty

  // < 0, 0 or > 0 as key a orders before, with or after key b.
  virtual int p_Compare(int a, int b) = 0;

  Node* p_FindNode(int key) {
    Node* node = m_root;
    while (node) {
      const int cmp = p_Compare(key, node->m_key);
      if (cmp == 0) return node;
      node = cmp > 0 ? node->m_right : node->m_left;
    }
    return nullptr;
  }
  bool p_Contains(int key) { return p_FindNode(key) != nullptr; }

  // Replaces the value of an existing key (false) or adds a new one (true).
  bool p_Set(int key, V value) {
    Node* node = m_root;
    Node* parent = nullptr;
    int cmp = 0;
    while (node) {
      parent = node;
      cmp = p_Compare(key, node->m_key);
      if (cmp == 0) {
        node->m_value = value;
        return false;
      }
      node = cmp > 0 ? node->m_right : node->m_left;
    }
    node = gc_new<Node>()->m_new(key, value, Node::kRed, parent);
    if (!parent) {
      m_root = node;
    } else if (cmp < 0) {
      parent->m_left = node;
    } else {
      parent->m_right = node;
    }
    p_InsertFixup(node);
    return true;
  }
  bool p_Insert(int key, V value) { return p_Set(key, value); }

  void mark() override { gc_mark_q(m_root); }

 protected:
  void p_InsertFixup(Node* node) {
    while (node->m_parent && node->m_parent->m_color == Node::kRed && node->m_parent->m_parent) {
      Node* parent = node->m_parent;
      Node* grand = parent->m_parent;
      const bool parent_is_left = parent == grand->m_left;
      Node* uncle = parent_is_left ? grand->m_right : grand->m_left;
      if (uncle && uncle->m_color == Node::kRed) {
        parent->m_color = Node::kBlack;
        uncle->m_color = Node::kBlack;
        grand->m_color = Node::kRed;
        node = grand;
        continue;
      }
      if (parent_is_left) {
        if (node == parent->m_right) {
          node = parent;
          p_RotateLeft(node);
          parent = node->m_parent;
        }
        parent->m_color = Node::kBlack;
        grand->m_color = Node::kRed;
        p_RotateRight(grand);
      } else {
        if (node == parent->m_left) {
          node = parent;
          p_RotateRight(node);
          parent = node->m_parent;
        }
        parent->m_color = Node::kBlack;
        grand->m_color = Node::kRed;
        p_RotateLeft(grand);
      }
    }
    m_root->m_color = Node::kBlack;
  }

  // Makes the node's right child its parent; parent links and the root are kept up to date.
  void p_RotateLeft(Node* node) {
    Node* child = node->m_right;
    node->m_right = child->m_left;
    if (child->m_left) child->m_left->m_parent = node;
    Replace(node, child);
    child->m_left = node;
    node->m_parent = child;
  }
  void p_RotateRight(Node* node) {
    Node* child = node->m_left;
    node->m_left = child->m_right;
    if (child->m_right) child->m_right->m_parent = node;
    Replace(node, child);
    child->m_right = node;
    node->m_parent = child;
  }

 private:
  // Puts `child` where `node` hangs from its parent (or the root).
  void Replace(Node* node, Node* child) {
    Node* parent = node->m_parent;
    child->m_parent = parent;
    if (!parent) {
      m_root = child;
    } else if (node == parent->m_left) {
      parent->m_left = child;
    } else {
      parent->m_right = child;
    }
  }
};

// Orders keys numerically. (A three-way comparison rather than a - b, which overflows for
// keys far apart.)
template <class V>
class IntMap : public Map<V> {
 public:
  IntMap* m_new() { return this; }
  int p_Compare(int a, int b) override { return (a > b) - (a < b); }
};
