// The random generator.
#include "kova/random.h"

#include <cmath>

#include "app/app.h"
#include "kova/globals.h"
#include "runtime/kxmath.h"

uint32_t kx_random_Seed;

namespace {
constexpr int kSeedSteps = 21;  // steps taken from a new seed before the first draw

uint32_t Step(uint32_t seed) { return seed * 1664525u + 1013904223u; }
}  // namespace

void kx_random_Init() { kx_random_Seed = 1234; }

float kx_random_Next() {
  kx_random_Seed = Step(kx_random_Seed);
  return static_cast<float>(kx_random_Seed >> 8) * (1.0f / 16777216.0f);
}

float kx_random_Rnd() { return kx_random_Next(); }

float kx_random_Rnd(float hi) { return kx_random_Next() * hi; }

float kx_random_Rnd(float lo, float hi) { return lo + kx_random_Next() * (hi - lo); }

int kx_kova_SeedRnd(int seed) {
  if (seed == kSeedFromClock) seed = kx_app_Millisecs();
  kx_kova_KOVA_Seed = seed;
  uint32_t state = static_cast<uint32_t>(seed);
  for (int i = 0; i < kSeedSteps; ++i) state = Step(state);
  kx_random_Seed = state;
  return 0;
}

int kx_kova_Rand(float lo, float hi) {
  // Bounds beyond the int range (or not numbers at all) give the nearest int, not undefined
  // behaviour.
  return kx_math_TruncToInt(std::floor(lo + kx_random_Next() * (hi + 0.99f - lo)));
}
