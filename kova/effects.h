// Particles and the starfield: two effect systems kept in flat float tables and drawn through
// the draw list. Game code throws particles into a ring that the end of every update moves,
// fades and appends on top of everything else; the starfield drifts by the game's step and
// wraps at the screen's edges. Both draw from the framework's random generator.
#pragma once

#include "kova/globals.h"

// [SECTION] Particle records (kx_kova_part: record k at 10k .. 10k + 9)
constexpr int kParticleFloats = 10;
constexpr int kParticleKind = 0;       // a ParticleKind; 0 = free
constexpr int kParticleX = 1;          // 1, 2: position in world units (the camera is subtracted)
constexpr int kParticleY = 2;          //
constexpr int kParticleVX = 3;         // 3, 4: velocity, units per update
constexpr int kParticleVY = 4;         //
constexpr int kParticleRotation = 5;   // degrees
constexpr int kParticleSpin = 6;       // degrees per update
constexpr int kParticleLife = 7;       // 1 at birth down to 0; also the alpha
constexpr int kParticleTag = 8;        // a random 0..15 from the throw, unless the kind uses it:
constexpr int kParticleGround = 8;     //   a bouncer's ground height, world units
constexpr int kParticleNumber = 8;     //   the number a number particle shows (set after throwing)
constexpr int kParticleColour = 9;     // palette number of kx_kova_Ink; outside 1..9 is grey
constexpr int kParticleRing = 250;     // throws cycle through records 0..249
constexpr int kParticleRecords = 251;  // records stepped each update (record 250 only if written)

enum ParticleKind {
  kParticleSmoke = 1,       // a puff that grows, rises and wobbles sideways; 50 updates
  kParticleSpark = 2,       // falls under gravity; 50 updates
  kParticleBouncer = 3,     // falls and bounces off its ground height; 50 updates
  kParticleGlow = 4,        // drifts at its thrown velocity; 67 updates
  kParticleBurst = 5,       // slows down; 67 updates
  kParticleScore = 10,      // a number in the framework font that floats up; 50 updates
  kParticleSlowSmoke = 11,  // smoke that rises half as fast and lasts 100 updates
  // Any other positive kind: a big shape at its thrown velocity for 50 updates.
};

// [SECTION] Star records (kx_kova_astar: star s at 10s .. 10s + 9; slots 4, 7..9 unused)
constexpr int kStarFloats = 10;
constexpr int kStarFrame = 0;     // frame of the star sheet, 0..15
constexpr int kStarX = 1;         // 1, 2: position in screen units
constexpr int kStarY = 2;         //
constexpr int kStarDepth = 3;     // 0.25..0.9: the share of the drift it takes, and its alpha
constexpr int kStarRotation = 5;  // degrees
constexpr int kStarSpin = 6;      // degrees per update
constexpr int kStars = 251;

// [SECTION] Particles
// Writes the record after the last one thrown (the 251st throw overwrites the first), moving
// `speed` units per update toward `angle` degrees (0 up, 90 right). Takes three draws of the
// random generator, four for a bouncer.
void kx_kova_ThrowParticle(float x, float y, int kind, int colour, float angle, float speed);
// Moves, fades and appends every live particle; the end of each update runs it.
void kx_kova_DoParticles();
// Frees every particle.
void kx_kova_ResetParticles();

// [SECTION] Starfield
// Reseeds the random generator from the host clock and scatters the stars over the screen and
// a 128-unit margin.
void kx_kova_ResetStars();
// Moves every star by (dx, dy) times its depth (plus the camera's last step when followCamera
// is 1), wraps the ones that left the screen to the opposite edge, and appends them at scale
// `size` and alpha depth × brightness.
void kx_kova_DoStars(float dx, float dy, int followCamera, float size, float brightness);

// [SECTION] Camera easing
// The divisors of the camera's easing: each render moves it 1/divisor of the way to its aim.
// -3717 for sx means 8, for sy the x divisor.
void kx_kova_SetScrollSpeed(float sx, float sy);
