// Number parsing and formatting for slingward-sim.
#include "tools/sim/text.h"

#include <charconv>
#include <cmath>

bool ParseWholeInt(std::string_view text, int64_t* out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, *out);
  // from_chars stops at the first character it cannot use, so requiring `at == end` rejects
  // trailing text such as "12x". A value out of int64 range sets a non-zero ec.
  return ec == std::errc() && at == end;
}

bool ParseWholeNumber(std::string_view text, double* out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, *out);
  // isfinite rejects "inf" and "nan", which from_chars accepts as numbers.
  return ec == std::errc() && at == end && std::isfinite(*out);
}

void AppendNumber(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[32];
  // Whole values as integers: 100000 rather than the shorter 1e+05.
  constexpr float kWholeLimit = 1e15f;
  // The 1e15 bound keeps the int64_t conversion in range. For example, 2.5 fails the trunc test
  // and is written in float form.
  const bool whole = std::trunc(value) == value && std::fabs(value) < kWholeLimit;
  const auto [end, ec] = whole ? std::to_chars(text, text + sizeof text, int64_t(value))
                               : std::to_chars(text, text + sizeof text, value);
  // When to_chars fails, `end` is replaced by `text`, so nothing is appended.
  out.append(text, ec == std::errc() ? end : text);
}
