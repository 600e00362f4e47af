// A fixture for framework tests that need no window: the runtime modules and the framework's
// globals at their start values, over a host whose clock the test sets. The draw list is read
// back through Entry.
#pragma once

#include <gtest/gtest.h>

#include "app/app.h"
#include "kova/kova.h"
#include "tests/runtime/collector_fixture.h"

// A host with a clock the test moves.
class ClockHost : public KXGame {
 public:
  int ms = 0;
  int Millisecs() override { return ms; }
};

// One entry of a draw list, by name.
struct Entry {
  const float* e;
  int kind() const { return int(e[kEntryKind]); }
  int slot() const { return int(e[kEntrySlot]); }
  float alpha() const { return e[kEntryAlpha]; }
  float red() const { return e[kEntryRed]; }
  float green() const { return e[kEntryGreen]; }
  float blue() const { return e[kEntryBlue]; }
  float param(int i) const { return e[kEntryParam + i]; }
  float x() const { return param(0); }
  float y() const { return param(1); }
  int frame() const { return int(param(2)); }
};

class KovaTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    host = new ClockHost();
    kx_graphics_Init();
    kx_app_Init();
    kx_random_Init();
    kx_kova_Init();
    kx_kova_ResetDraw();  // as the game does when it is created
  }
  void TearDown() override {
    kx_kova_Init();
    kx_graphics_Init();
    delete host;
    CollectorTest::TearDown();
  }

  // Entry k of the list being built.
  static Entry Built(int k) { return Entry{kx_kova_KOVA_Draw.begin() + k * kEntryFloats}; }
  // A font in slot 99 without an image: layout works on the slot number alone.
  static void UseFont() {
    kx_kova_KOVA_Font = 99;
    kx_kova_KOVA_ImgD[99] = 128;
  }

  ClockHost* host = nullptr;
};
