// Made-up joysticks for test hosts: what a port holds, and the poll that reports it the way
// the host's PollJoystick does.
#pragma once

#include <vector>

#include "runtime/array.h"

struct FakeJoystick {
  float x[2], y[2];       // sticks 0 and 1, -1..1
  std::vector<int> held;  // program buttons
};

// Fills the poll's arrays from joys[port]; false, arrays untouched, for a port with none.
inline bool PollFakeJoystick(const std::vector<FakeJoystick>& joys, int port, Array<float> joyx,
                             Array<float> joyy, Array<float> joyz, Array<bool> buttons) {
  if (port < 0 || port >= static_cast<int>(joys.size())) return false;
  const FakeJoystick& j = joys[port];
  for (int i = 0; i < 2; ++i) {
    joyx[i] = j.x[i];
    joyy[i] = j.y[i];
    joyz[i] = 0;
  }
  for (bool& b : buttons) b = false;
  for (const int b : j.held) buttons[b] = true;
  return true;
}
