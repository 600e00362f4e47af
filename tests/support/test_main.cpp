// The entry of every test program: the environment the tests rely on, then GoogleTest. Each
// program sets it up itself, so it behaves the same run by CTest or straight from a shell.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Sound goes to OpenAL Soft's null backend: a mixer opens on any machine, sound card or not,
  // and nothing is heard. Tests that capture sound choose their own backend.
  setenv("ALSOFT_DRIVERS", "null", 1);
  // A death test's child is a fresh run of the program, not a fork of this one: a fork copies
  // locks that other threads (the mixer's, the decoder's) hold at that moment, and the child's
  // exit handlers, which close the mixer, could then wait on them for good.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
