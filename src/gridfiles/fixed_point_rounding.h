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
// x(-decimals) = floor(m x 5^decimals x 2^(q + 1 + decimals)) is a shift of
// an integer product; it is computed in 64 bits when it fits (every value a
// grid normally holds) and otherwise in a wide integer that is divided down
// until it fits.
#pragma once

#include <bit>
#include <cstdint>

#include "gridfiles/field_format.h"

namespace grid2asc::gridfiles {

// The rounded magnitude: digits x 10^exponent, with digits <= 10^7 and
// exponent >= -decimals; digits is 0 when the value rounds to 0.
struct RoundedMagnitude {
  std::uint32_t digits;
  int exponent;
};

// 5^0 to 5^27: the largest power that keeps m x 5^decimals within 64 bits is
// 5^17; the rest serve the wide path.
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

// Rounds the magnitude m x 2^q (m > 0) to the field's rounding position.
inline RoundedMagnitude round_magnitude(std::uint32_t mantissa, int binary_exponent,
                                        int decimals) {
  int exponent = -decimals;
  std::uint64_t twice = 0;
  bool fits = false;
  if (decimals <= DECIMALS_IN_64_BITS) {
    const std::uint64_t product = mantissa * POWERS_OF_FIVE[decimals];
    const int shift = binary_exponent + 1 + decimals;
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
  if (!fits) twice = wide_twice_scaled(mantissa, binary_exponent, decimals, exponent);
  while (twice >= TWICE_DIGIT_LIMIT) {
    twice /= 10;
    ++exponent;
  }
  return {static_cast<std::uint32_t>((twice + 1) >> 1), exponent};
}

}  // namespace grid2asc::gridfiles
