// Number text for slingward-sim's inputs and outputs: whole-string integer and number
// parsing, and one number format for every file it writes (so equal runs write equal bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The whole text as a decimal integer (an optional '-', then digits); false for anything
// else, an empty text or a value out of range.
bool ParseWholeInt(std::string_view text, int64_t* out);
// The whole text as a finite decimal number ("12", "-3.5", "1e3"); false for anything else.
bool ParseWholeNumber(std::string_view text, double* out);
// A float as the shortest text that reads back to the same float, appended to `out`: whole
// values as integers ("255", "100000", "-37171"), others as short as they go ("0.5",
// "1.2e-07"); "null" for infinities and NaN, which JSON cannot hold.
void AppendNumber(std::string& out, float value);
