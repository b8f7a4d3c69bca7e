#include "fields/fixed_point_rounding.h"

#include <array>

namespace grid2asc::fields {

namespace {

// An unsigned integer of 256 bits in 32-bit limbs, least significant first:
// wide enough for m x 5^20 x 2^125 (under 2^197), the largest x(-decimals).
// Only the few operations the rounding needs, each exact.
class WideUnsigned {
 public:
  explicit WideUnsigned(std::uint32_t value) { limbs_[0] = value; }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
  }

  void shift_left(int bits) {
    const int limb_shift = bits / 32;
    const int bit_shift = bits % 32;
    std::array<std::uint32_t, LIMBS> shifted{};
    for (int i = LIMBS - 1; i >= limb_shift; --i) {
      std::uint64_t part = std::uint64_t{limbs_[i - limb_shift]} << bit_shift;
      if (bit_shift != 0 && i - limb_shift - 1 >= 0) {
        part |= limbs_[i - limb_shift - 1] >> (32 - bit_shift);
      }
      shifted[i] = static_cast<std::uint32_t>(part);
    }
    limbs_ = shifted;
  }

  // Floor division by 2^bits.
  void shift_right(int bits) {
    const int limb_shift = bits / 32;
    const int bit_shift = bits % 32;
    std::array<std::uint32_t, LIMBS> shifted{};
    for (int i = 0; i + limb_shift < LIMBS; ++i) {
      std::uint64_t part = limbs_[i + limb_shift] >> bit_shift;
      if (bit_shift != 0 && i + limb_shift + 1 < LIMBS) {
        part |= std::uint64_t{limbs_[i + limb_shift + 1]} << (32 - bit_shift);
      }
      shifted[i] = static_cast<std::uint32_t>(part);
    }
    limbs_ = shifted;
  }

  // Floor division by `divisor`.
  void divide(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (int i = LIMBS - 1; i >= 0; --i) {
      const std::uint64_t current = (remainder << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
  }

  bool fits_64_bits() const {
    for (int i = 2; i < LIMBS; ++i) {
      if (limbs_[i] != 0) return false;
    }
    return true;
  }

  std::uint64_t low_64_bits() const { return (std::uint64_t{limbs_[1]} << 32) | limbs_[0]; }

 private:
  static constexpr int LIMBS = 8;
  std::array<std::uint32_t, LIMBS> limbs_{};
};

constexpr int LARGEST_FIVE_IN_32_BITS = 13;  // 5^13 < 2^32 < 5^14
constexpr std::uint32_t ONE_BILLION = 1'000'000'000;

}  // namespace

std::uint64_t wide_twice_scaled(std::uint32_t mantissa, int binary_exponent, int decimals,
                                int& exponent) {
  WideUnsigned twice(mantissa);
  for (int left = decimals; left > 0; left -= LARGEST_FIVE_IN_32_BITS) {
    const int step = left < LARGEST_FIVE_IN_32_BITS ? left : LARGEST_FIVE_IN_32_BITS;
    twice.multiply(static_cast<std::uint32_t>(POWERS_OF_FIVE[step]));
  }
  const int shift = binary_exponent + 1 + decimals;
  if (shift >= 0) {
    twice.shift_left(shift);
  } else {
    twice.shift_right(-shift);
  }
  // Above 2^64 the quotient by 10^9 is still above 2 x 10^7, so these steps
  // never pass the rounding position; the caller's loop takes the last ones.
  while (!twice.fits_64_bits()) {
    twice.divide(ONE_BILLION);
    exponent += 9;
  }
  return twice.low_64_bits();
}

}  // namespace grid2asc::fields
