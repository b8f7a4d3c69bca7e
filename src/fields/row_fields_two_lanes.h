// The method of the NEON kernel: that of row_kernel.h with two changes, for
// an instruction set with no 64 x 64-bit product: the rounding in doubles,
// and the digit columns taken from the two 32-bit halves of the digit word
// (by a product below; NEON shifts each lane by its own amount instead).
//
// 1. The rounding in doubles. With j as in row_kernel.h,
//      x = floor(2 v / 10^(j-d)) = floor(v x 2 x 10^(d-j)),
//    and K = floor((x + 1) / 2). v = m x 2^q with m < 2^24, and
//    2 x 10^(d-j) = 5^(d-j) x 2^(1+d-j) with 5^(d-j) below 2^14, so the
//    product is m x 5^(d-j) (below 2^38) times a power of two no smaller
//    than 2^-146: an 8-byte real holds it exactly. Its truncation to an
//    integer is x, below 2^31 on the path. Both factors are 4-byte reals
//    (2 x 10^(d-j) exactly), widened exactly: no step rounds, so neither
//    the rounding mode nor a flush of subnormals changes a field (a 4-byte
//    subnormal gives x = 0 either way).
// 2. The digits placed by a product. Where row_kernel.h shifts the eight
//    digit bytes of K by 8 x (CAP_STEPS - j) and takes bytes from two
//    places, the digit word times 2^t with t = 8 x (CAP_STEPS - 1 - j) is
//    the field's digit columns in order: column c is digit byte c - t / 8.
//    Each 32-bit half of the word times 2^t is one 32 x 32-bit product, and
//    their bytes do not overlap: columns 0 to 6 are the low half's product
//    or'ed with the high half's shifted up by 32, columns 7 to 10 the high
//    half's product shifted down by 24. On the path j stays below
//    CAP_STEPS (the magnitude is below TOO_WIDE_FROM[1]), so t >= 0.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "fields/decimal_digits.h"
#include "fields/row_kernel.h"

namespace grid2asc::fields::row_fields::two_lanes {

inline constexpr int DECIMALS = row_kernel::ROW_DECIMALS;
using S = row_kernel::Setting<DECIMALS>;

// The powers of S::CAPPED_FROM that a magnitude on the path can reach.
inline constexpr int STEPS = [] {
  int steps = 0;
  for (const std::uint32_t power : S::CAPPED_FROM) steps += power < S::TOO_WIDE_FROM[1] ? 1 : 0;
  return steps;
}();
static_assert(STEPS <= row_kernel::CAP_STEPS - 1, "t = 8 x (CAP_STEPS - 1 - j) >= 0 on the path");

// The bit patterns of the 4-byte reals 2 x 10^(d-j), j = 0 to STEPS.
inline constexpr std::array<std::uint32_t, STEPS + 1> TWICE_SCALE = [] {
  std::array<std::uint32_t, STEPS + 1> scales{};
  for (int j = 0; j <= STEPS; ++j) {
    const std::uint64_t scale = 2 * POWERS_OF_TEN[static_cast<std::size_t>(DECIMALS - j)];
    if (scale >> (FLOAT_MANTISSA_BITS + 1) != 0) throw "not exact in a 4-byte real";
    scales[static_cast<std::size_t>(j)] = std::bit_cast<std::uint32_t>(static_cast<float>(scale));
  }
  return scales;
}();

// 2^t, t = 8 x (CAP_STEPS - 1 - j), for j = 0 to STEPS.
inline constexpr std::array<std::uint32_t, STEPS + 1> PLACE = [] {
  std::array<std::uint32_t, STEPS + 1> places{};
  for (int j = 0; j <= STEPS; ++j)
    places[static_cast<std::size_t>(j)] = std::uint32_t{1} << (8 * (row_kernel::CAP_STEPS - 1 - j));
  return places;
}();

// A table by j as its entry for j = 0 and the steps from each entry to the
// next: the entry for j is the first plus the first j steps, which the
// kernels add where the magnitude reaches each power (modulo 2^32).
template <std::size_t COUNT>
constexpr std::array<std::uint32_t, COUNT - 1> steps_of(const std::array<std::uint32_t, COUNT>& by_j) {
  std::array<std::uint32_t, COUNT - 1> steps{};
  for (std::size_t j = 0; j + 1 < COUNT; ++j) steps[j] = by_j[j + 1] - by_j[j];
  return steps;
}

}  // namespace grid2asc::fields::row_fields::two_lanes
