// The math module's helpers used by all game-side code. Angles in game code are degrees.
#pragma once

#include <cmath>

// |x|. The absolute value of INT_MIN does not exist; it comes back as INT_MIN (two's
// complement) instead of being undefined.
inline int kx_math_Abs(int x) {
  return x < 0 ? static_cast<int>(0u - static_cast<unsigned>(x)) : x;
}
inline float kx_math_Abs2(float x) { return std::fabs(x); }
inline int kx_math_Max(int a, int b) { return a > b ? a : b; }
inline float kx_math_Max2(float a, float b) { return a > b ? a : b; }

// v truncated toward zero, held to the int range instead of overflowing; not a number is 0.
inline int kx_math_TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

inline constexpr float R2D = 57.29578f;     // degrees per radian
inline constexpr float D2R = 0.017453292f;  // radians per degree
