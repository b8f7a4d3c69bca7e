// Decimal digits of unsigned integers, written right to left, and the
// powers the field arithmetic takes: each table computed by the compiler.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace grid2asc::fields {

// b^0 to b^(COUNT - 1), each one computed by the compiler.
template <std::uint64_t BASE, std::size_t COUNT>
constexpr std::array<std::uint64_t, COUNT> powers_of() {
  std::array<std::uint64_t, COUNT> powers{};
  std::uint64_t power = 1;
  for (std::size_t i = 0; i < COUNT; ++i) {
    powers[i] = power;
    if (i + 1 < COUNT) {
      if (power > std::numeric_limits<std::uint64_t>::max() / BASE) throw "power past 64 bits";
      power *= BASE;
    }
  }
  return powers;
}

// How many powers of `base` from base^0 up stay below 2^bits.
constexpr int powers_below_bits(std::uint64_t base, int bits) {
  int count = 0;
  for (std::uint64_t power = 1; bits >= 64 || power < (std::uint64_t{1} << bits); ++count) {
    if (power > std::numeric_limits<std::uint64_t>::max() / base) return count + 1;
    power *= base;
  }
  return count;
}

// 10^0 to 10^19: every power of ten a 64-bit unsigned integer holds.
inline constexpr auto POWERS_OF_TEN = powers_of<10, powers_below_bits(10, 64)>();

// Decimal digits of `value`, 0 for 0, without a branch: 1233 / 4096 is just
// above log10 2, and the 1 or'ed in changes no bit width but that of 0.
inline int decimal_length(std::uint64_t value) {
  const int estimate = (std::bit_width(value | 1U) * 1233) >> 12;
  return estimate + (value >= POWERS_OF_TEN[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// "00", "01", ... "99", one after the other.
inline constexpr auto DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes exactly `count` digits of `value` (leading zeros included) so that
// they end just before `end`; returns where they begin.
inline char* put_digits(std::uint64_t value, int count, char* end) {
  while (count >= 2) {
    end -= 2;
    std::memcpy(end, DIGIT_PAIRS.data() + 2 * (value % 100), 2);
    value /= 100;
    count -= 2;
  }
  if (count == 1) *--end = static_cast<char>('0' + value);
  return end;
}

}  // namespace grid2asc::fields
