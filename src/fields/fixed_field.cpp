#include "fields/fixed_field.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "fields/always_inline.h"
#include "fields/decimal_digits.h"
#include "fields/field_format.h"
#include "fields/float_bits.h"
#include "fields/padding.h"

namespace grid2asc::fields {

namespace {

// 5^0 up to the largest power of five below 2^64, the divisors of x(t) for
// t > 0.
constexpr auto POWERS_OF_FIVE = powers_of<5, powers_below_bits(5, 64)>();

// The largest power of five that multiplies every mantissa within 64 bits:
// x(t) for -t up to this is a 64-bit product.
constexpr int FIVES_IN_64_BIT_PRODUCT = powers_below_bits(5, 64 - (FLOAT_MANTISSA_BITS + 1)) - 1;

// The largest power of five and of ten in a 32-bit limb.
constexpr int FIVES_IN_32_BITS = powers_below_bits(5, 32) - 1;
constexpr int TENS_IN_32_BITS = powers_below_bits(10, 32) - 1;

// Twice the cap's limit: x(t) below this means v / 10^t < 10^cap.
constexpr std::uint64_t TWICE_DIGIT_LIMIT = 2 * POWERS_OF_TEN[SIGNIFICANT_DIGIT_CAP];
// A quotient by 10^9 of a value above 2^64 is still above the limit, so the
// wide path's steps never pass the rounding position.
static_assert((~std::uint64_t{0} / POWERS_OF_TEN[TENS_IN_32_BITS]) >= TWICE_DIGIT_LIMIT);

// Bits of the largest x(-decimals) = m x 5^d x 2^(q + 1 + d).
constexpr int WIDEST_TWICE_SCALED_BITS = (FLOAT_MANTISSA_BITS + 1) +
                                         std::bit_width(POWERS_OF_FIVE[MAX_DECIMALS]) +
                                         FLOAT_MAX_BINARY_EXPONENT + 1 + MAX_DECIMALS;

// An unsigned integer in 32-bit limbs, least significant first, wide
// enough for the largest x(-decimals). Only the few operations the rounding
// needs, each exact.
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
  static constexpr int LIMBS = (WIDEST_TWICE_SCALED_BITS + 31) / 32;
  std::array<std::uint32_t, LIMBS> limbs_{};
};

// x(-decimals) for the values the 64-bit path cannot hold, divided by 10^9
// until it fits in 64 bits; `exponent` is raised by 9 for each division.
std::uint64_t wide_twice_scaled(std::uint32_t mantissa, int binary_exponent, int decimals, int& exponent) {
  WideUnsigned twice(mantissa);
  for (int left = decimals; left > 0; left -= FIVES_IN_32_BITS) {
    const int step = std::min(left, FIVES_IN_32_BITS);
    twice.multiply(static_cast<std::uint32_t>(POWERS_OF_FIVE[static_cast<std::size_t>(step)]));
  }
  const int shift = binary_exponent + 1 + decimals;
  if (shift >= 0) {
    twice.shift_left(shift);
  } else {
    twice.shift_right(-shift);
  }
  while (!twice.fits_64_bits()) {
    twice.divide(static_cast<std::uint32_t>(POWERS_OF_TEN[TENS_IN_32_BITS]));
    exponent += TENS_IN_32_BITS;
  }
  return twice.low_64_bits();
}

// The rounded magnitude: digits x 10^exponent, with digits <= 10^cap and
// exponent >= -decimals; digits is 0 when the value rounds to 0.
struct RoundedMagnitude {
  std::uint32_t digits;
  int exponent;
};

// Rounds the magnitude m x 2^q (m > 0) to the field's rounding position.
GRID2ASC_ALWAYS_INLINE RoundedMagnitude round_magnitude(std::uint32_t mantissa, int binary_exponent,
                                                        int decimals) {
  // Start at t = max(-decimals, e' - cap), where e' <= e is the decimal
  // exponent of the power of two just below v, so t <= p and at most a step
  // or two of the division by 10 remain.
  const int floor_log2 = std::bit_width(mantissa) - 1 + binary_exponent;
  const int exponent_estimate = floor_log10_of_power_of_two_lower(floor_log2) + 1;
  int exponent = std::max(exponent_estimate - SIGNIFICANT_DIGIT_CAP, -decimals);

  std::uint64_t twice = 0;
  bool fits = false;
  if (exponent <= 0) {
    // x(t) = floor(m x 5^-t x 2^(q + 1 - t)).
    const int scale = -exponent;
    if (scale <= FIVES_IN_64_BIT_PRODUCT) {
      const std::uint64_t product = mantissa * POWERS_OF_FIVE[static_cast<std::size_t>(scale)];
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
  } else if (exponent < static_cast<int>(POWERS_OF_FIVE.size())) {
    // x(t) = floor(m x 2^(q + 1 - t) / 5^t); a floor of the power of two
    // first changes nothing, floors of floors being one floor.
    const int shift = binary_exponent + 1 - exponent;
    const std::uint64_t wide_mantissa = mantissa;
    const std::uint64_t five = POWERS_OF_FIVE[static_cast<std::size_t>(exponent)];
    if (shift >= 0) {
      if (shift <= std::countl_zero(wide_mantissa)) {
        twice = (wide_mantissa << shift) / five;
        fits = true;
      }
    } else {
      twice = (-shift < 64 ? wide_mantissa >> -shift : 0) / five;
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

// The smallest binary exponent b for which every value of at least 2^b has
// more than `digits` integer digits: b >= digits x log2 10, taken with a
// slightly larger factor so the bound holds without exact logarithms.
constexpr int binary_exponent_beyond(int digits) { return digits * 3322 / 1000 + 1; }

// The longest text a finite value composes: a sign, the integer digits of
// the largest one (below 2^(q + 24)), the point and every decimal.
constexpr int LONGEST_TEXT =
    1 + floor_log10_of_power_of_two_lower(FLOAT_MAX_BINARY_EXPONENT + FLOAT_MANTISSA_BITS + 1) + 2 + 1 +
    MAX_DECIMALS;

// The text of digits x 10^exponent with `decimals` decimals, composed right
// to left so that it ends at `end`; returns where it begins.
char* compose_rounded(bool negative, RoundedMagnitude rounded, int decimals, char* end) {
  const std::uint32_t digits = rounded.digits;
  const int zeros = rounded.exponent + decimals;  // trailing zeros in units of the last decimal
  char* cursor = end;
  // The count is never negative (the exponent is at least -decimals); the
  // bound also tells the compiler so, which would otherwise warn of a fill
  // of a negative length.
  const auto put_zeros = [&cursor](int count) {
    const auto length = static_cast<std::size_t>(std::max(count, 0));
    cursor -= length;
    std::fill_n(cursor, length, '0');
  };
  std::uint32_t head = 0;  // the integer part, less its trailing zeros
  int head_zeros = 0;
  if (zeros >= decimals) {
    put_zeros(decimals);
    head = digits;
    head_zeros = zeros - decimals;
  } else {
    put_zeros(zeros);
    const int low_count = decimals - zeros;
    if (low_count > SIGNIFICANT_DIGIT_CAP) {  // digits <= 10^cap: all of it is decimals
      cursor = put_digits(digits, SIGNIFICANT_DIGIT_CAP + 1, cursor);
      put_zeros(low_count - SIGNIFICANT_DIGIT_CAP - 1);
    } else {
      const std::uint64_t unit = POWERS_OF_TEN[static_cast<std::size_t>(low_count)];
      head = static_cast<std::uint32_t>(digits / unit);
      cursor = put_digits(digits - head * unit, low_count, cursor);
    }
  }
  *--cursor = '.';
  if (head != 0) {
    put_zeros(head_zeros);
    cursor = put_digits(head, decimal_length(head), cursor);
  } else if (decimals == 0) {
    *--cursor = '0';  // no digit at all would show: a lone 0 before the point
  }
  if (negative && digits != 0) *--cursor = '-';
  return cursor;
}

// A finite value that may fit: rounded, composed, padded. Apart from the
// quick cases in front of it, which then need no stack frame.
[[gnu::noinline]] void write_finite(bool negative, std::uint32_t mantissa, int binary_exponent, int width,
                                    int decimals, char* out) {
  RoundedMagnitude rounded{0, -decimals};
  if (mantissa != 0) rounded = round_magnitude(mantissa, binary_exponent, decimals);
  char text[LONGEST_TEXT];
  char* const end = text + LONGEST_TEXT;
  const char* const begin = compose_rounded(negative, rounded, decimals, end);
  write_padded(std::string_view(begin, static_cast<std::size_t>(end - begin)), width, NUMBER_PADDING, out);
}

// The rule itself.
GRID2ASC_ALWAYS_INLINE void fixed_field(std::uint32_t bits, int width, int decimals, char* out) {
  const DecodedFloat value(bits);
  if (value.special()) {
    write_padded(special_field_text(value), width, SPECIAL_PADDING, out);
    return;
  }
  // A value of at least 10^(width - decimals - 1) has at least
  // width - decimals integer digits: too wide whatever its rounding.
  const int floor_log2 = std::bit_width(value.mantissa()) - 1 + value.binary_exponent();
  if (width - decimals - 1 < 0 ||
      (value.mantissa() != 0 && floor_log2 >= binary_exponent_beyond(width - decimals - 1))) {
    write_too_wide(width, out);
    return;
  }
  write_finite(value.negative(), value.mantissa(), value.binary_exponent(), width, decimals, out);
}

}  // namespace

void format_fixed_field_general(std::uint32_t bits, int width, int decimals, char* out) {
  fixed_field(bits, width, decimals, out);
}

int fixed_field_rounding_exponent(DecodedFloat value, int decimals) {
  return round_magnitude(value.mantissa(), value.binary_exponent(), decimals).exponent;
}

}  // namespace grid2asc::fields
