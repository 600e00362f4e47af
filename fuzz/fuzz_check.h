// The check every fuzz target stops on: a broken invariant prints its place and aborts, so
// that libFuzzer keeps the input. Needs nothing of the game, so the score service's target
// uses it too.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
