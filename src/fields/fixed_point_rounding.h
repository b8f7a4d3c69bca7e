// Exact rounding of a finite 4-byte real for the fixed-point field.
//
// A finite 4-byte real is m x 2^q exactly (m < 2^24, -149 <= q <= 104). The
// field shows it rounded half away from zero to the nearest multiple of
// 10^p, where p = max(-decimals, e - SIGNIFICANT_DIGIT_CAP) and e is the
// decimal exponent (10^(e-1) <= v < 10^e): `decimals` decimals, but no more
// than the cap of significant digits. Values below 10^(-decimals-1) come out
// as 0 by the same rule, so no case needs handling apart.
//
// The method needs no logarithm and no floating point. Let
//   x(t) = floor(2 v / 10^t).
// Starting from t = -decimals, the smallest t with v / 10^t < 10^7, which is
// p, is the first t with x(t) < 2 x 10^7; and x(t + 1) = floor(x(t) / 10), as
// nested floor divisions by integers compose. At p the rounded multiple is
//   K = floor(v / 10^p + 1/2) = floor((x(p) + 1) / 2),
// because floor((floor(y) + 1) / 2) = floor((y + 1) / 2) for every real y.
// K is at most 10^7: a rounding that carries to 10^e gives 10^7 x 10^p.
//
// To save most of those divisions, the start is moved up to a t that cannot
// pass p, estimated from the binary exponent. There x(t) is a shift of an
// integer product (t <= 0) or a quotient by 5^t; it is computed in 64 bits
// when it fits (every value a grid normally holds), and otherwise
// x(-decimals) is computed in a wide integer and divided down until it fits.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "fields/field_format.h"

namespace grid2asc::fields {

// The rounded magnitude: digits x 10^exponent, with digits <= 10^7 and
// exponent >= -decimals; digits is 0 when the value rounds to 0.
struct RoundedMagnitude {
  std::uint32_t digits;
  int exponent;
};

// 5^0 to 5^27: multipliers up to 5^17 (m x 5^17 < 2^64), divisors up to
// 5^27 (< 2^63).
inline constexpr std::uint64_t POWERS_OF_FIVE[28] = {
    1ULL,
    5ULL,
    25ULL,
    125ULL,
    625ULL,
    3125ULL,
    15625ULL,
    78125ULL,
    390625ULL,
    1953125ULL,
    9765625ULL,
    48828125ULL,
    244140625ULL,
    1220703125ULL,
    6103515625ULL,
    30517578125ULL,
    152587890625ULL,
    762939453125ULL,
    3814697265625ULL,
    19073486328125ULL,
    95367431640625ULL,
    476837158203125ULL,
    2384185791015625ULL,
    11920928955078125ULL,
    59604644775390625ULL,
    298023223876953125ULL,
    1490116119384765625ULL,
    7450580596923828125ULL,
};

inline constexpr int DECIMALS_IN_64_BITS = 17;

// Twice the cap's limit: x(t) below this means v / 10^t < 10^7.
inline constexpr std::uint64_t TWICE_DIGIT_LIMIT = 20'000'000;

// x(-decimals) for the values the 64-bit path cannot hold, divided by 10^9
// until it fits in 64 bits; `exponent` is raised by 9 for each division.
std::uint64_t wide_twice_scaled(std::uint32_t mantissa, int binary_exponent, int decimals,
                                int& exponent);

// A lower bound of floor(b x log10 2) for -150 <= b <= 128, at most one
// below it: the factor 78913 / 2^18 lies just below log10 2, and the 32
// taken off outweighs its excess over b x log10 2 for negative b (at most
// 150 x 0.00000079 x 2^18 < 32); the shift floors, negative products too.
constexpr int floor_log10_of_power_of_two_lower(int b) { return (b * 78913 - 32) >> 18; }

// Rounds the magnitude m x 2^q (m > 0) to the field's rounding position.
inline RoundedMagnitude round_magnitude(std::uint32_t mantissa, int binary_exponent, int decimals) {
  // Start at t = max(-decimals, e' - 7), where e' <= e is the decimal exponent
  // of the power of two just below v, so t <= p and at most a step or two of
  // the division by 10 remain.
  const int floor_log2 = std::bit_width(mantissa | 1U) - 1 + binary_exponent;  // m > 0
  const int exponent_estimate = floor_log10_of_power_of_two_lower(floor_log2) + 1;
  int exponent = std::max(exponent_estimate - SIGNIFICANT_DIGIT_CAP, -decimals);

  std::uint64_t twice = 0;
  bool fits = false;
  if (exponent <= 0) {
    // x(t) = floor(m x 5^-t x 2^(q + 1 - t)).
    const int scale = -exponent;
    if (scale <= DECIMALS_IN_64_BITS) {
      const std::uint64_t product = mantissa * POWERS_OF_FIVE[scale];
      const int shift = binary_exponent + 1 + scale;
      if (shift >= 0) {
        if (shift <= std::countl_zero(product)) {
          twice = product << shift;
          fits = true;
        }
      } else {
        twice = -shift < 64 ? product >> -shift : 0;
        fits = true;
      }
    }
  } else if (exponent < 28) {
    // x(t) = floor(m x 2^(q + 1 - t) / 5^t); a floor of the power of two
    // first changes nothing, floors of floors being one floor.
    const int shift = binary_exponent + 1 - exponent;
    const std::uint64_t wide_mantissa = mantissa;
    if (shift >= 0) {
      if (shift <= std::countl_zero(wide_mantissa)) {
        twice = (wide_mantissa << shift) / POWERS_OF_FIVE[exponent];
        fits = true;
      }
    } else {
      twice = (-shift < 64 ? wide_mantissa >> -shift : 0) / POWERS_OF_FIVE[exponent];
      fits = true;
    }
  }
  if (!fits) {
    exponent = -decimals;
    twice = wide_twice_scaled(mantissa, binary_exponent, decimals, exponent);
  }

  // The estimate is usually exact or one short; take that step without a
  // branch, the rest in a loop.
  const bool over = twice >= TWICE_DIGIT_LIMIT;
  twice = over ? twice / 10 : twice;
  exponent += over ? 1 : 0;
  while (twice >= TWICE_DIGIT_LIMIT) {
    twice /= 10;
    ++exponent;
  }
  return {static_cast<std::uint32_t>((twice + 1) >> 1), exponent};
}

}  // namespace grid2asc::fields
