// The math module's helpers, including the values at the edges of their types.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "runtime/kxmath.h"

namespace {

TEST(Math, Helpers) {
  const struct {
    int x, abs;
  } ints[] = {{5, 5}, {-5, 5}, {0, 0}, {INT_MAX, INT_MAX}, {-INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
  for (const auto& c : ints) EXPECT_EQ(kx_math_Abs(c.x), c.abs) << c.x;

  EXPECT_EQ(kx_math_Abs2(-2.5f), 2.5f);
  EXPECT_FALSE(std::signbit(kx_math_Abs2(-0.0f)));
  EXPECT_EQ(kx_math_Max(-3, 2), 2);
  EXPECT_EQ(kx_math_Max(INT_MIN, INT_MAX), INT_MAX);
  EXPECT_EQ(kx_math_Max2(-1.5f, -2.5f), -1.5f);
  EXPECT_NEAR(90.0f * D2R, 1.5707964f, 1e-6f);
  EXPECT_NEAR(R2D * D2R, 1.0f, 1e-6f);
}

}  // namespace
