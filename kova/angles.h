// Sine and cosine of angles in degrees, the framework's unit. Worked in double precision and
// rounded to single, so layouts come out the same on every machine.
#pragma once

#include <cmath>

#include "runtime/kxmath.h"

inline float SinDeg(float degrees) { return static_cast<float>(std::sin(double(degrees * D2R))); }
inline float CosDeg(float degrees) { return static_cast<float>(std::cos(double(degrees * D2R))); }
