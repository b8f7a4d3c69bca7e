// The fixed-point field by its general definition: every width and number
// of decimals, every bit pattern. This is the rule; the row kernel
// (row_kernel.h, row_fields.cpp) is the one fast path beside it, and the
// long checks prove it equal to this for every bit pattern.
//
// A finite 4-byte real is m x 2^q exactly (m < 2^24). The field shows it
// rounded half away from zero to the nearest multiple of 10^p, where
// p = max(-decimals, e - SIGNIFICANT_DIGIT_CAP) and e is the decimal
// exponent (10^(e-1) <= v < 10^e): `decimals` decimals, but no more than the
// cap of significant digits. Values below 10^(-decimals-1) come out as 0 by
// the same rule, so no case needs handling apart.
//
// The method needs no logarithm and no floating point. Let
//   x(t) = floor(2 v / 10^t).
// Starting from t = -decimals, the smallest t with v / 10^t < 10^cap, which
// is p, is the first t with x(t) < 2 x 10^cap; and x(t + 1) = floor(x(t) /
// 10), as nested floor divisions by integers compose. At p the rounded
// multiple is
//   K = floor(v / 10^p + 1/2) = floor((x(p) + 1) / 2),
// because floor((floor(y) + 1) / 2) = floor((y + 1) / 2) for every real y.
// K is at most 10^cap: a rounding that carries to 10^e gives 10^cap x 10^p.
//
// To save most of those divisions, the start is moved up to a t that cannot
// pass p, estimated from the binary exponent. There x(t) is a shift of an
// integer product (t <= 0) or a quotient by 5^t; it is computed in 64 bits
// when it fits (every value a grid normally holds), and otherwise
// x(-decimals) is computed in a wide integer and divided down until it fits.
#pragma once

#include <cstdint>
#include <string_view>

#include "fields/float_bits.h"

namespace grid2asc::fields {

// The field of `bits` in `width` characters with `decimals` decimals, as
// format_fixed_field (field_format.h) describes it.
void format_fixed_field_general(std::uint32_t bits, int width, int decimals, char* out);

// The exponent p of the rounding position, 10^p, at which the field with
// `decimals` decimals rounds the finite, nonzero `value`.
int fixed_field_rounding_exponent(DecodedFloat value, int decimals);

// What the field shows of an infinity or a NaN, before its dots.
constexpr std::string_view special_field_text(DecodedFloat value) {
  if (value.infinite()) return "1#INF";
  return value.bits() == FLOAT_INDEFINITE_NAN ? "1#IND" : "1#NAN";
}

// A lower bound of floor(b x log10 2) for -150 <= b <= 128, at most one
// below it: the factor 78913 / 2^18 lies just below log10 2, and the 32
// taken off outweighs its excess over b x log10 2 for negative b (at most
// 150 x 0.00000079 x 2^18 < 32); the shift floors, negative products too.
constexpr int floor_log10_of_power_of_two_lower(int b) { return (b * 78913 - 32) >> 18; }

}  // namespace grid2asc::fields
