// Constructors of the string stacks.
#include "runtime/stacks.h"

c_Stack2* c_Stack2::m_new() {
  // An empty array starts the stack empty. Every constructor returns this so that a call can
  // follow the allocation directly.
  Init(Array<String>());
  return this;
}

c_Stack2* c_Stack2::m_new2(const Array<String>& values) {
  Init(values);
  return this;
}

c_StringStack* c_StringStack::m_new(const Array<String>& values) {
  // m_new takes the values and m_new2 takes none, which is the reverse of c_Stack2's naming.
  c_Stack2::m_new2(values);
  return this;
}

c_StringStack* c_StringStack::m_new2() {
  c_Stack2::m_new();
  return this;
}
