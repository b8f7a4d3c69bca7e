#include "gridfiles/field_format.h"

#include <cstring>

#include "gridfiles/fixed_point_rounding.h"

namespace grid2asc::gridfiles {

namespace {

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

void fill(char* out, int count, char c) {
  std::memset(out, c, static_cast<std::size_t>(count));
}

// Writes exactly `count` digits of `value` (leading zeros included) so that
// they end just before `end`; returns where they begin.
char* put_digits(std::uint32_t value, int count, char* end) {
  while (count >= 2) {
    end -= 2;
    std::memcpy(end, DIGIT_PAIRS + 2 * (value % 100), 2);
    value /= 100;
    count -= 2;
  }
  if (count == 1) *--end = static_cast<char>('0' + value);
  return end;
}

// Decimal digits of `value`; 0 for 0.
int decimal_length(std::uint32_t value) {
  int length = 0;
  while (value >= 10'000) {
    value /= 10'000;
    length += 4;
  }
  if (value >= 1'000) return length + 4;
  if (value >= 100) return length + 3;
  if (value >= 10) return length + 2;
  return value != 0 ? length + 1 : length;
}

// floor(n / 10^r) for n < 2^24 and 1 <= r <= 7, by a multiplication: with
// l = ceil(log2 10^r) and M = ceil(2^(24 + l) / 10^r), floor(n M / 2^(24 + l))
// is the quotient for every n < 2^24 (Granlund and Montgomery), and n M stays
// below 2^49.
struct Reciprocal {
  std::uint64_t multiplier;
  int shift;
};

constexpr Reciprocal reciprocal_of_power_of_ten(int r) {
  std::uint64_t power = 1;
  for (int i = 0; i < r; ++i) power *= 10;
  int ceil_log2 = 0;
  while ((std::uint64_t{1} << ceil_log2) < power) ++ceil_log2;
  const int shift = 24 + ceil_log2;
  return {((std::uint64_t{1} << shift) + power - 1) / power, shift};
}

constexpr Reciprocal DIVIDE_BY_POWER_OF_TEN[8] = {
    {1, 0},
    reciprocal_of_power_of_ten(1),
    reciprocal_of_power_of_ten(2),
    reciprocal_of_power_of_ten(3),
    reciprocal_of_power_of_ten(4),
    reciprocal_of_power_of_ten(5),
    reciprocal_of_power_of_ten(6),
    reciprocal_of_power_of_ten(7),
};

constexpr std::uint32_t POWERS_OF_TEN[8] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000,
                                            10'000'000};

// The smallest binary exponent b for which every value of at least 2^b has
// more than `digits` integer digits: b >= digits x log2 10, taken with a
// slightly larger factor so the bound holds without exact logarithms.
constexpr int binary_exponent_beyond(int digits) { return digits * 3322 / 1000 + 1; }

void special_text(const char* text, int width, char* out) {
  const int kept = width < 5 ? width : 5;
  std::memcpy(out, text, static_cast<std::size_t>(kept));
  fill(out + kept, width - kept, '.');
}

// Writes digits x 10^exponent with `decimals` decimals, right-justified in
// `width` characters, or asterisks when it does not fit.
void write_rounded(bool negative, RoundedMagnitude rounded, int width, int decimals,
                   char* out) {
  const std::uint32_t digits = rounded.digits;
  const int zeros = rounded.exponent + decimals;  // trailing zeros below the point
  const int digit_count = digits != 0 ? decimal_length(digits) + zeros : 0;
  int integer_digits = digit_count > decimals ? digit_count - decimals : 0;
  const bool lone_zero = integer_digits == 0 && decimals == 0;
  const bool sign = negative && digits != 0;
  const int length = (sign ? 1 : 0) + integer_digits + (lone_zero ? 1 : 0) + 1 + decimals;
  if (length > width) {
    fill(out, width, '*');
    return;
  }

  char field[MAX_FIELD_WIDTH];
  char* cursor = field + width;
  std::uint32_t head = 0;  // the integer part, less its trailing zeros
  int head_zeros = 0;
  if (zeros >= decimals) {
    cursor -= decimals;
    fill(cursor, decimals, '0');
    head = digits;
    head_zeros = zeros - decimals;
  } else {
    cursor -= zeros;
    fill(cursor, zeros, '0');
    const int low_count = decimals - zeros;
    if (low_count >= 8) {  // digits < 10^8: the whole of it is decimals
      cursor = put_digits(digits, 8, cursor);
      cursor -= low_count - 8;
      fill(cursor, low_count - 8, '0');
    } else {
      const Reciprocal& divide = DIVIDE_BY_POWER_OF_TEN[low_count];
      head = static_cast<std::uint32_t>((digits * divide.multiplier) >> divide.shift);
      cursor = put_digits(digits - head * POWERS_OF_TEN[low_count], low_count, cursor);
    }
  }
  *--cursor = '.';
  if (head != 0) {
    cursor -= head_zeros;
    fill(cursor, head_zeros, '0');
    cursor = put_digits(head, decimal_length(head), cursor);
  } else if (lone_zero) {
    *--cursor = '0';
  }
  if (sign) *--cursor = '-';
  fill(field, static_cast<int>(cursor - field), ' ');
  std::memcpy(out, field, static_cast<std::size_t>(width));
}

// The whole of the fixed-point field; inlined into the callers below so that
// the usual decimals are constants there.
[[gnu::always_inline]] inline void fixed_field(std::uint32_t bits, int width, int decimals,
                                               char* out) {
  const bool negative = (bits >> 31) != 0;
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7F'FFFF;
  if (biased_exponent == 0xFF) {
    if (fraction == 0) {
      special_text("1#INF", width, out);
    } else if (bits == 0xFFC0'0000) {
      special_text("1#IND", width, out);
    } else {
      special_text("1#NAN", width, out);
    }
    return;
  }

  RoundedMagnitude rounded{0, -decimals};
  if (biased_exponent != 0 || fraction != 0) {
    const std::uint32_t mantissa = biased_exponent != 0 ? fraction | 0x80'0000 : fraction;
    const int binary_exponent = (biased_exponent != 0 ? biased_exponent : 1) - 150;
    // A value of at least 10^(width - decimals - 1) has at least
    // width - decimals integer digits: too wide whatever its rounding.
    const int floor_log2 = std::bit_width(mantissa) - 1 + binary_exponent;
    if (width - decimals - 1 < 0 || floor_log2 >= binary_exponent_beyond(width - decimals - 1)) {
      fill(out, width, '*');
      return;
    }
    rounded = round_magnitude(mantissa, binary_exponent, decimals);
  }
  write_rounded(negative, rounded, width, decimals, out);
}

}  // namespace

void format_text_field(std::span<const unsigned char> text, int width, char* out) {
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) {
    std::memcpy(out, text.data(), w);
  } else {
    std::memset(out, ' ', w - text.size());
    std::memcpy(out + (w - text.size()), text.data(), text.size());
  }
}

void format_integer_field(std::int32_t value, int width, char* out) {
  const bool negative = value < 0;
  // The magnitude in 32 unsigned bits holds even that of the most negative
  // int32.
  const std::uint32_t magnitude =
      negative ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  const int digit_count = magnitude != 0 ? decimal_length(magnitude) : 1;
  const int length = digit_count + (negative ? 1 : 0);
  if (length > width) {
    fill(out, width, '*');
    return;
  }
  char* cursor = put_digits(magnitude, digit_count, out + width);
  if (negative) *--cursor = '-';
  fill(out, static_cast<int>(cursor - out), ' ');
}

void format_fixed_field(std::uint32_t bits, int width, int decimals, char* out) {
  switch (decimals) {
    case 6:
      fixed_field(bits, width, 6, out);
      break;
    case 5:
      fixed_field(bits, width, 5, out);
      break;
    default:
      fixed_field(bits, width, decimals, out);
      break;
  }
}

}  // namespace grid2asc::gridfiles
