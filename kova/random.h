// The framework's one random generator: a 32-bit linear congruential step, draws in [0, 1)
// from its top 24 bits, and the seeding that takes the host clock.
#pragma once

#include <cstdint>

extern uint32_t kx_random_Seed;  // generator state; 1234 at program start

// Gives the module's global its start value.
void kx_random_Init();

// One step of the generator and the draw it gives, in [0, 1).
float kx_random_Next();
float kx_random_Rnd();
float kx_random_Rnd(float hi);
float kx_random_Rnd(float lo, float hi);

// SeedRnd's argument that asks for the host clock.
constexpr int kSeedFromClock = -37171650;

// Seeds the generator from `seed`, or from the host clock when seed is -37171650; the seed
// used is kept in kx_kova_KOVA_Seed.
int kx_kova_SeedRnd(int seed);
// An integer from lo to hi inclusive.
int kx_kova_Rand(float lo, float hi);
