// Finds the test run's X server through the file its start script writes.
#include "tests/support/display.h"

#include <cstdio>
#include <cstdlib>

std::string TestDisplay() {
  std::string number;
  if (FILE* f = std::fopen(KX_TEST_DISPLAY_FILE, "r")) {
    for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) number += static_cast<char>(c);
    std::fclose(f);
  }
  return number.empty() ? std::string() : ":" + number;
}

bool UseTestDisplay() {
  const std::string display = TestDisplay();
  if (display.empty()) return false;
  setenv("DISPLAY", display.c_str(), 1);
  return true;
}
