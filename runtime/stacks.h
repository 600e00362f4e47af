// The string stacks: c_Stack2 collects text pieces (save record, score exchange, HTTP
// requests and responses) and c_StringStack joins them. Depends on the generic containers.
#pragma once

#include "runtime/containers.h"

class c_Stack2 : public Stack<String> {
 public:
  c_Stack2* m_new();
  c_Stack2* m_new2(const Array<String>& values);

  void p_Push4(String value) { Push(value); }
  void p_Push5(const Array<String>& values, int offset, int count) {
    PushRange(values, offset, count);
  }
  void p_Push6(const Array<String>& values, int offset) { PushRest(values, offset); }
  Array<String> p_ToArray() const { return ToArray(); }
  int p_Length2() const { return m_length; }
  void p_Length(int n) { SetLength(n); }
  String p_Get(int i) const { return Get(i); }
  void p_Clear() { Clear(); }
};

class c_StringStack : public c_Stack2 {
 public:
  c_StringStack* m_new(const Array<String>& values);
  c_StringStack* m_new2();

  // The pieces with the separator between each two.
  String p_Join(const String& separator) const { return separator.Join(p_ToArray()); }
};
