// Lets test failures print Strings as readable text.
#pragma once

#include <ostream>

#include "runtime/kxstring.h"

inline void PrintTo(const String& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }
