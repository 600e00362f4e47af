// Whether the program touched OpenGL: a count of calls of the renderer device's OpenGL entry
// points, made through link-time wrappers (gl_probe.cpp; the names are listed again in the
// test program's link options in tests/headless/CMakeLists.txt).
#pragma once

#include <cstdint>

// Calls made so far of the wrapped entry points, from anywhere in the program.
int64_t GlCallsMade();
