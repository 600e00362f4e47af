// The shared X server of a test run, for tests that open windows.
#pragma once

#include <string>

// The DISPLAY value of the test run's X server ("" when none was started). Tests that need it
// carry the ctest fixture that starts it.
std::string TestDisplay();
// Points this process's DISPLAY at the test run's X server; false when there is none.
bool UseTestDisplay();
