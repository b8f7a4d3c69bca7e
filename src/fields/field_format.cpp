#include "fields/field_format.h"

#include <bit>
#include <cstring>

#include "fields/always_inline.h"
#include "fields/fixed_field_12.h"
#include "fields/fixed_point_rounding.h"

namespace grid2asc::fields {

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

constexpr std::uint64_t POWERS_OF_TEN[20] = {
    1ULL,
    10ULL,
    100ULL,
    1'000ULL,
    10'000ULL,
    100'000ULL,
    1'000'000ULL,
    10'000'000ULL,
    100'000'000ULL,
    1'000'000'000ULL,
    10'000'000'000ULL,
    100'000'000'000ULL,
    1'000'000'000'000ULL,
    10'000'000'000'000ULL,
    100'000'000'000'000ULL,
    1'000'000'000'000'000ULL,
    10'000'000'000'000'000ULL,
    100'000'000'000'000'000ULL,
    1'000'000'000'000'000'000ULL,
    10'000'000'000'000'000'000ULL,
};

void fill(char* out, int count, char c) { std::memset(out, c, static_cast<std::size_t>(count)); }

// Decimal digits of `value`, 0 for 0, without a branch: 1233 / 4096 is just
// above log10 2, and the 1 or'ed in changes no bit width but that of 0.
int decimal_length(std::uint64_t value) {
  const int estimate = (std::bit_width(value | 1U) * 1233) >> 12;
  return estimate + (value >= POWERS_OF_TEN[estimate] ? 1 : 0);
}

// Writes exactly `count` digits of `value` (leading zeros included) so that
// they end just before `end`; returns where they begin.
char* put_digits(std::uint64_t value, int count, char* end) {
  while (count >= 2) {
    end -= 2;
    std::memcpy(end, DIGIT_PAIRS + 2 * (value % 100), 2);
    value /= 100;
    count -= 2;
  }
  if (count == 1) *--end = static_cast<char>('0' + value);
  return end;
}

// The same for exactly eight digits of `value` < 10^8, without a loop.
GRID2ASC_ALWAYS_INLINE void put_eight_digits(std::uint32_t value, char* end) {
  const std::uint32_t high = value / 10'000;
  const std::uint32_t low = value - high * 10'000;
  std::memcpy(end - 8, DIGIT_PAIRS + 2 * (high / 100), 2);
  std::memcpy(end - 6, DIGIT_PAIRS + 2 * (high % 100), 2);
  std::memcpy(end - 4, DIGIT_PAIRS + 2 * (low / 100), 2);
  std::memcpy(end - 2, DIGIT_PAIRS + 2 * (low % 100), 2);
}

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
// `width` characters, or asterisks when it does not fit. For every field;
// write_short below does the usual ones faster.
void write_rounded(bool negative, RoundedMagnitude rounded, int width, int decimals, char* out) {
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
      head = static_cast<std::uint32_t>(digits / POWERS_OF_TEN[low_count]);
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

constexpr int SHORT_FIELD = 16;
constexpr char SIXTEEN_BLANKS[] = "                ";

// The same as write_rounded for a field of at most SHORT_FIELD characters
// whose integer part has at most 8 digits, the usual case, with fewer
// branches: the field is composed from fixed-size pieces that overlap, the
// last one written winning. Returns false, writing nothing, for other cases.
GRID2ASC_ALWAYS_INLINE bool write_short(bool negative, RoundedMagnitude rounded, int width,
                                        int decimals, char* out) {
  const int zeros = rounded.exponent + decimals;
  if (width > SHORT_FIELD || decimals >= SHORT_FIELD || zeros > 11) return false;
  // In units of the last decimal: at most 10^7 x 10^11.
  const std::uint64_t scaled = rounded.digits * POWERS_OF_TEN[zeros];
  const std::uint64_t integer_part = scaled / POWERS_OF_TEN[decimals];
  if (integer_part >= 100'000'000) return false;
  const std::uint64_t fraction = scaled - integer_part * POWERS_OF_TEN[decimals];

  const int integer_digits = decimal_length(integer_part);
  const int lone_zero = integer_digits == 0 && decimals == 0 ? 1 : 0;
  const int sign = (negative ? 1 : 0) & (rounded.digits != 0 ? 1 : 0);
  const int length = sign + integer_digits + lone_zero + 1 + decimals;
  if (length > width) {
    fill(out, width, '*');
    return true;
  }

  // Room for SHORT_FIELD characters and the overlapping pieces in front.
  char scratch[64];
  char* const end = scratch + 56;
  if (decimals <= 8) {
    // Its zeros in front of the decimals are overwritten below.
    put_eight_digits(static_cast<std::uint32_t>(fraction), end);
  } else {
    put_digits(fraction, decimals, end);
  }
  char* const point = end - decimals - 1;
  *point = '.';
  // Eight digits, leading zeros included; those not shown are blanked below.
  put_eight_digits(static_cast<std::uint32_t>(integer_part), point);
  char* const first = point - integer_digits - lone_zero;
  std::memcpy(first - SHORT_FIELD, SIXTEEN_BLANKS, SHORT_FIELD);
  first[-1] = static_cast<char>(' ' + sign * ('-' - ' '));
  std::memcpy(out, end - width, static_cast<std::size_t>(width));
  return true;
}

// The whole of the fixed-point field.
GRID2ASC_ALWAYS_INLINE void fixed_field(std::uint32_t bits, int width, int decimals, char* out) {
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
    const int floor_log2 = std::bit_width(mantissa | 1U) - 1 + binary_exponent;  // m > 0
    if (width - decimals - 1 < 0 || floor_log2 >= binary_exponent_beyond(width - decimals - 1)) {
      fill(out, width, '*');
      return;
    }
    rounded = round_magnitude(mantissa, binary_exponent, decimals);
  }
  if (!write_short(negative, rounded, width, decimals, out)) {
    write_rounded(negative, rounded, width, decimals, out);
  }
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

void width_12::format_wide_or_special(std::uint32_t bits, char* out) {
  if (((bits >> 23) & 0xFF) == 0xFF) {
    special_text((bits & 0x7F'FFFF) == 0 ? "1#INF" : bits == 0xFFC0'0000 ? "1#IND" : "1#NAN", WIDTH, out);
  } else {
    fill(out, WIDTH, '*');
  }
}

template <int DECIMALS>
void width_12::format_large(std::uint32_t bits, char* out) {
  if (bits < Setting<DECIMALS>::TOO_WIDE_FROM[0]) {  // positive, and not too wide
    compose<DECIMALS>(bits, out);
  } else {
    format_wide_or_special(bits, out);
  }
}
template void width_12::format_large<5>(std::uint32_t bits, char* out);
template void width_12::format_large<6>(std::uint32_t bits, char* out);

void format_fixed_field_general(std::uint32_t bits, int width, int decimals, char* out) {
  fixed_field(bits, width, decimals, out);
}

void format_fixed_field(std::uint32_t bits, int width, int decimals, char* out) {
  // The two settings of the layouts have code of their own.
  if (width == 12 && decimals == 6) {
    format_fixed_field_12_6(bits, out);
  } else if (width == 12 && decimals == 5) {
    format_fixed_field_12_5(bits, out);
  } else {
    format_fixed_field_general(bits, width, decimals, out);
  }
}

}  // namespace grid2asc::fields
