// The exact value of a 4-byte real, for showing the value behind a field.
//
// A finite 4-byte real is m x 2^q exactly, so its decimal expansion is
// finite: at most 39 integer digits (q > 0) or 149 decimals (the smallest
// subnormal). The expansion is computed with integer arithmetic, never with
// printf, whose rounding would hide exactly what a comparison is looking for.
#pragma once

#include <cstdint>
#include <string_view>

namespace grid2asc::compare {

// Room for the longest text exact_decimal writes: a sign, "0.", 149 decimals.
inline constexpr int EXACT_DECIMAL_SIZE = 160;

// Writes the exact value of the 4-byte real `bits` into `out` (at least
// EXACT_DECIMAL_SIZE bytes) and returns its length: the integer digits ("0"
// below 1), then "." and the decimals without trailing zeros when it has
// any; "-" before a negative value and before the negative zero ("-0").
// Infinities give "+infinity" or "-infinity", NaNs "NaN".
int exact_decimal(std::uint32_t bits, char* out);

// Whether the field with `decimals` decimals meets `bits` exactly halfway
// between the two values it could show, so that its rounding away from zero
// decides the last digit shown.
bool is_rounding_tie(std::uint32_t bits, int decimals);

}  // namespace grid2asc::compare
