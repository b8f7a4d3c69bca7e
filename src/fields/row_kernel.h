// The row kernel: the one fast path beside the rule (fixed_field.h), for the
// fixed-point field in the two settings of the layouts, width 12 with 6
// decimals (the rows) and with 5 (the header), as inline code.
// format_fixed_field takes it for those settings, and so do the row fields
// of a line (row_fields.h), where the AVX2 kernel takes its tables and
// constants from here. The long check row_fields_sweep proves every entry
// equal to the rule for every bit pattern.
//
// For a finite value v = m x 2^q (q = E - 150 for the biased exponent E;
// 2^23 <= m < 2^24 for a normal value) and d decimals, with the cap c =
// SIGNIFICANT_DIGIT_CAP (7) and the field's WIDTH - 1 - c = 4 steps of it:
//
// 1. The rounding position. v is rounded to d decimals, but to no more than
//    c significant digits: from 10^(c-d) up, each decade moves the position
//    up one place. The position is 10^(j-d), where j counts the powers
//    10^(c-d) to 10^(c-d+3) that v reaches. These powers
//    are exact 4-byte reals, and the bit patterns of positive reals are in
//    the order of their values. Each binade [2^k, 2^(k+1)) holds at most one
//    power of ten, so a table by E gives j at the binade's start and the
//    pattern from which it is one more: one comparison.
// 2. The rounding, half away from zero. Let x = floor(2 v / 10^(j-d)); the
//    rounded multiple is K = floor((x + 1) / 2), because
//    floor((floor(y) + 1) / 2) = floor((y + 1) / 2) for every real y. Since
//    2 v / 10^(j-d) = m x 5^(d-j) x 2^(q+1+d-j) and d - j >= 1, x is the
//    product m x 5^(d-j) (below 2^38) shifted right by s = 149 - E - d + j
//    places (149 = -q for E = 1). Here the table holds 5^(d-j) x 2^(50-s)
//    instead, and K is the high half of (m x 2^13) times it, plus its low
//    half's top bit:
//    exact, with one multiplication and no shift by a variable amount. K
//    is at most 10^7 (a rounding that carries into a new digit), and the
//    field shows K x 10^j in units of the last decimal: the digits of K,
//    then j zeros, with the point among them.
// 3. The characters. The eight digits of K come from multiply-shifts that
//    split it into lanes of one 64-bit word (4, then 2, then 1 digit per
//    lane), one byte per digit: no division and no digit table. Shifts by j
//    place them, and the point, the blanks in place of leading zeros and the
//    sign are bytes set in the same words; the twelve bytes are stored once.
//
// Magnitudes from 10^(11-d) up, or from 10^(10-d) with a sign, are too wide:
// asterisks. Below those every shift s is at least 0, and zeros and
// subnormals come out as 0. Infinities, NaNs and the magnitudes too wide
// leave the fast path.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "fields/always_inline.h"
#include "fields/decimal_digits.h"
#include "fields/field_format.h"
#include "fields/fixed_field.h"
#include "fields/float_bits.h"
#include "fields/row_fields.h"

namespace grid2asc::fields::row_kernel {

inline constexpr int WIDTH = 12;
inline constexpr int ROW_DECIMALS = 6;
inline constexpr int HEADER_DECIMALS = 5;

// The powers of ten from which the rounding position moves up, one for each
// integer digit that the cap leaves room for: 10^(c-d) up to the field's
// widest magnitude.
inline constexpr int CAP_STEPS = WIDTH - 1 - SIGNIFICANT_DIGIT_CAP;

// The digits of a rounded multiple K <= 10^c, one per byte of a 64-bit word.
inline constexpr int DIGIT_BYTES = SIGNIFICANT_DIGIT_CAP + 1;
static_assert(DIGIT_BYTES == 8, "the digits of K fill one 64-bit word");
static_assert(WIDTH == DIGIT_BYTES + CAP_STEPS, "the field is that word and four bytes more");

// The scale's bits below the product's 64-bit half: 5^(d-j) x 2^(50-s) and
// m x 2^13 multiply to below 2^64 x 2^63.
inline constexpr int SCALE_BITS = 50;
inline constexpr int MANTISSA_SHIFT = 63 - SCALE_BITS;

// A factor f for which (x * f) >> k is x / divisor for every x below
// `limit`: with f = floor(2^k / divisor) + 1 and its excess
// e = f x divisor - 2^k, x f / 2^k = x / divisor + x e / (divisor 2^k),
// which stays below the next integer while x e < 2^k. Checked here over
// the range, so a factor that is not exact does not build.
constexpr std::uint64_t reciprocal(std::uint64_t divisor, int shift, std::uint64_t limit) {
  const std::uint64_t factor = (std::uint64_t{1} << shift) / divisor + 1;
  if ((limit - 1) * (factor * divisor - (std::uint64_t{1} << shift)) >= (std::uint64_t{1} << shift)) {
    throw "the factor is not exact over the range";
  }
  return factor;
}

// `value` in each lane of `lane_bits` bits of a 64-bit word.
constexpr std::uint64_t in_each_lane(std::uint64_t value, int lane_bits) {
  std::uint64_t word = 0;
  for (int at = 0; at < 64; at += lane_bits) word |= value << at;
  return word;
}

// Digits of `value` < 10^8, one per byte as numbers 0 to 9, the most
// significant in the lowest byte (the first character once stored on a
// little-endian machine). The value is split into two lanes of 32 bits of
// four digits, each of those into two lanes of 16 bits of two digits, each
// of those into two bytes. Each multiply-shift is the exact quotient over
// its lane's range: (x * 109951163) >> 40 is x / 10^4 for x < 10^8,
// (x * 10486) >> 20 is x / 100 for x < 10^4 and (x * 103) >> 10 is x / 10
// for x < 100 (reciprocal checks each); the mask keeps each lane's quotient. A lane x of n bits
// with quotient q by c becomes q in the lower half and x - q c in the upper
// one as (x << n/2) - q (c 2^(n/2) - 1). No lane borrows from or carries
// into another.
GRID2ASC_ALWAYS_INLINE std::uint64_t eight_digits(std::uint64_t value) {
  constexpr std::uint64_t BY_10_000 = reciprocal(10'000, 40, POWERS_OF_TEN[8]);
  constexpr std::uint64_t BY_100 = reciprocal(100, 20, 10'000);
  constexpr std::uint64_t BY_10 = reciprocal(10, 10, 100);
  const std::uint64_t upper = (value * BY_10_000) >> 40;
  std::uint64_t lanes = (value << 32) - upper * ((std::uint64_t{10'000} << 32) - 1);
  const std::uint64_t hundreds = ((lanes * BY_100) >> 20) & in_each_lane(0x7F, 32);  // each below 100
  lanes = (lanes << 16) - hundreds * ((100 << 16) - 1);
  const std::uint64_t tens = ((lanes * BY_10) >> 10) & in_each_lane(0xF, 16);  // each below 10
  return (lanes << 8) - tens * ((10 << 8) - 1);
}

// `count` bytes of the value `byte`.
constexpr std::uint64_t repeated(std::uint64_t byte, int count) {
  std::uint64_t word = 0;
  for (int i = 0; i < count; ++i) word |= byte << (8 * i);
  return word;
}

// The bit pattern of 10^exponent, a power that a 4-byte real holds exactly.
constexpr std::uint32_t bits_of_power_of_ten(int exponent) {
  const std::uint64_t power = POWERS_OF_TEN[static_cast<std::size_t>(exponent)];
  if (power >> (FLOAT_MANTISSA_BITS + 1 + exponent) != 0) throw "not exact in a 4-byte real";
  return std::bit_cast<std::uint32_t>(static_cast<float>(power));
}

// The product a x b of two 64-bit numbers, in two halves.
struct WideProduct {
  std::uint64_t high;
  std::uint64_t low;
};

GRID2ASC_ALWAYS_INLINE WideProduct multiply_wide(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Wide;
  const Wide product = static_cast<Wide>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
  // Four products of 32-bit halves.
  const std::uint64_t a_low = a & 0xFFFF'FFFF;
  const std::uint64_t a_high = a >> 32;
  const std::uint64_t b_low = b & 0xFFFF'FFFF;
  const std::uint64_t b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t middle = (low_low >> 32) + (a_high * b_low & 0xFFFF'FFFF) + a_low * b_high;
  return {a_high * b_high + (a_high * b_low >> 32) + (middle >> 32),
          (middle << 32) | (low_low & 0xFFFF'FFFF)};
#endif
}

// What the rounding needs of one binade (one biased exponent E).
struct alignas(32) Binade {
  // 5^(d - j) x 2^(SCALE_BITS - s) for the shift s = 149 - d - E + j, below
  // capped_from and from it on; 0 where the whole binade rounds to 0.
  std::uint64_t scale[2];
  // From this pattern on, j is one more (a pattern above every magnitude
  // when the binade holds none of the powers).
  std::uint32_t capped_from;
  // 8 x (CAP_STEPS - j), below capped_from and from it on.
  std::uint8_t place[2];
};

// The shift s of the smallest binade less the decimals: s = this - d - E + j.
inline constexpr int SHIFT_OF_SMALLEST_BINADE = -FLOAT_MIN_BINARY_EXPONENT;

inline constexpr std::size_t BINADE_COUNT = std::size_t{1} << FLOAT_EXPONENT_BITS;

template <int DECIMALS>
struct Setting {
  static_assert(DECIMALS == ROW_DECIMALS || DECIMALS == HEADER_DECIMALS);
  // The point's column, from 0: the integer digits stand before it.
  static constexpr int POINT = WIDTH - 1 - DECIMALS;
  // Bit patterns of 10^(c-d) to 10^(c-d+3): from each on, j is one more.
  static constexpr std::array<std::uint32_t, CAP_STEPS> CAPPED_FROM = [] {
    std::array<std::uint32_t, CAP_STEPS> powers{};
    for (int step = 0; step < CAP_STEPS; ++step) {
      powers[static_cast<std::size_t>(step)] = bits_of_power_of_ten(SIGNIFICANT_DIGIT_CAP - DECIMALS + step);
    }
    return powers;
  }();
  // 5^(d-j) for j = 0 to CAP_STEPS.
  static constexpr std::array<std::uint32_t, CAP_STEPS + 1> FIVES = [] {
    std::array<std::uint32_t, CAP_STEPS + 1> fives{};
    for (int j = 0; j <= CAP_STEPS; ++j) {
      fives[static_cast<std::size_t>(j)] =
          static_cast<std::uint32_t>(powers_of<5, DECIMALS + 1>()[DECIMALS - j]);
    }
    return fives;
  }();
  // The field holds POINT integer digits, one fewer with a sign. Every
  // magnitude below 10^n rounds below it: the 4-byte real just below 10^n
  // is at least 10^n x 2^-24 away, more than half of the rounding step
  // 10^(n-7) there. From 10^n on, the field shows asterisks. Index: the
  // sign bit.
  static constexpr std::uint32_t TOO_WIDE_FROM[2] = {bits_of_power_of_ten(POINT),
                                                     bits_of_power_of_ten(POINT - 1)};
  static constexpr std::array<Binade, BINADE_COUNT> BINADES = [] {
    std::array<Binade, BINADE_COUNT> binades{};
    for (std::uint32_t exponent = 0; exponent < BINADE_COUNT; ++exponent) {
      Binade& binade = binades[exponent];
      binade.capped_from = FLOAT_MAGNITUDE_MASK;
      int capped = 0;
      for (const std::uint32_t power : CAPPED_FROM) {
        if (biased_exponent_of(power) < exponent) ++capped;
        if (biased_exponent_of(power) == exponent) binade.capped_from = power;
      }
      for (int above = 0; above < 2; ++above) {
        const int j = capped + above < CAP_STEPS ? capped + above : CAP_STEPS;
        const int shift = SHIFT_OF_SMALLEST_BINADE - DECIMALS - static_cast<int>(exponent) + j;
        std::uint64_t scale = 0;
        // Past the fast range (a shift below 0) the entries go unused.
        if (exponent != 0 && shift >= 0 && shift <= SCALE_BITS) {
          scale = (std::uint64_t{1} << (SCALE_BITS - shift)) * FIVES[static_cast<std::size_t>(j)];
        }
        binade.scale[above] = scale;
        binade.place[above] = static_cast<std::uint8_t>(8 * (CAP_STEPS - j));
      }
    }
    return binades;
  }();
  // Adds the character code of 0 to each digit byte of the first eight
  // characters, and gives the point's byte, 0 until then, its code.
  static constexpr std::uint64_t CHARACTERS =
      (repeated('0', 8) & ~(std::uint64_t{0xFF} << (8 * POINT))) | (std::uint64_t{'.'} << (8 * POINT));
};

// What the rounding gives the characters: the rounded multiple K of the
// rounding position and 8 x (4 - j).
struct Rounding {
  std::uint64_t rounded;
  std::uint32_t place;
};

// Steps 1 and 2 for a finite `bits` whose magnitude is below
// TOO_WIDE_FROM[sign].
template <int DECIMALS>
GRID2ASC_ALWAYS_INLINE Rounding round_value(std::uint32_t bits) {
  using S = Setting<DECIMALS>;
  const std::uint32_t magnitude_bits = bits & FLOAT_MAGNITUDE_MASK;
  // K = floor(m x 5^(d-j) / 2^(s+1) + 1/2) with s as in the table: the high
  // half of (m x 2^MANTISSA_SHIFT) x scale, plus 1 when the low half reaches
  // one half.
  // The comparison with capped_from is arithmetic (both patterns are below
  // 2^31): a branch would mispredict on values of mixed magnitudes. Below
  // the too wide magnitudes s is at least 0: E above 149 - d + j would mean
  // a magnitude of 2^(23 - d + j) or more, past the next power for j < 4
  // and too wide for j = 4. And where s is above 50, the binade lies below
  // 2^-30, far below half of 10^-d: 0.
  const Binade& binade = S::BINADES[biased_exponent_of(magnitude_bits)];
  const std::uint32_t above = (binade.capped_from - 1 - magnitude_bits) >> 31;
  const std::uint64_t mantissa =
      static_cast<std::uint64_t>((magnitude_bits & FLOAT_FRACTION_MASK) | FLOAT_HIDDEN_BIT) << MANTISSA_SHIFT;
  const WideProduct product = multiply_wide(mantissa, binade.scale[above]);
  return {product.high + (product.low >> 63), binade.place[above]};
}

// Step 3: the digits of K (`digits`, from eight_digits), then j zeros,
// with the point among them, into out[0] to out[11].
template <int DECIMALS>
GRID2ASC_ALWAYS_INLINE void put_characters(std::uint32_t bits, Rounding rounding, std::uint64_t digits,
                                           char* out) {
  using S = Setting<DECIMALS>;
  // Digit byte b of K belongs in column b + 3 - j of the field's digits
  // without the point; `place` shifts them there, and the first byte out:
  // with j = CAP_STEPS, K is below 10^c and that byte is 0.
  const std::uint32_t place = rounding.place;
  const std::uint64_t columns = (digits << place) >> 8;  // columns 0 to 6
  const std::uint64_t after_point = columns >> (8 * S::POINT);
  std::uint64_t first = (columns ^ (after_point << (8 * S::POINT))) | (after_point << (8 * S::POINT + 8));
  // Columns 7 to 10: digit bytes 4 + j to 7 + j.
  std::uint32_t second = static_cast<std::uint32_t>((digits >> 32) >> (32 - place));
  // Leading zeros before the point become blanks. Less 1, the bytes
  // before the first one not 0 turn to 0xFF and that byte to its digit
  // less 1; the point's byte, still 0, takes a 1 to end them there. Digits
  // are below 16, so bit 4 of a byte is set in the blank bytes only.
  const std::uint64_t ended = (first | (std::uint64_t{1} << (8 * S::POINT))) - 1;
  first += S::CHARACTERS - (ended & repeated('0' - ' ', 8));
  second += static_cast<std::uint32_t>(repeated('0', 4));
  // The sign, when K is not 0, in place of the last blank (a value that
  // fits with a sign leaves one): the only byte of 0xFF with a byte below
  // 16 above it. Bits 4, 6 and 7 of the two xor'ed, shifted down to 0, 2
  // and 3, turn its blank into '-'. As arithmetic, not as a branch on the
  // sign, which grid values mispredict.
  const std::uint64_t negative = (bits & FLOAT_SIGN_BIT ? 1U : 0U) & (rounding.rounded != 0 ? 1U : 0U);
  const std::uint64_t sign_bits = (0 - negative) & repeated(('-' - ' ') << 4, 8);
  first += ((ended ^ (ended >> 8)) & sign_bits) >> 4;
  std::memcpy(out, &first, 8);
  std::memcpy(out + 8, &second, 4);
}

// The field of a finite `bits` whose magnitude is below
// TOO_WIDE_FROM[sign], into out[0] to out[11].
template <int DECIMALS>
GRID2ASC_ALWAYS_INLINE void compose(std::uint32_t bits, char* out) {
  const Rounding rounding = round_value<DECIMALS>(bits);
  put_characters<DECIMALS>(bits, rounding, eight_digits(rounding.rounded), out);
}

// The same for COUNT fields side by side, one step at a time over all of
// them: the steps of one field wait on each other, those of different
// fields do not, and so the processor overlaps them.
template <int DECIMALS, std::size_t COUNT>
GRID2ASC_ALWAYS_INLINE void compose_side_by_side(const std::uint32_t (&bits)[COUNT], char* out) {
  Rounding rounding[COUNT];
  std::uint64_t digits[COUNT];
  for (std::size_t i = 0; i < COUNT; ++i) rounding[i] = round_value<DECIMALS>(bits[i]);
  for (std::size_t i = 0; i < COUNT; ++i) digits[i] = eight_digits(rounding[i].rounded);
  for (std::size_t i = 0; i < COUNT; ++i) {
    put_characters<DECIMALS>(bits[i], rounding[i], digits[i], out + WIDTH * i);
  }
}

// The field of a magnitude of TOO_WIDE_FROM[1] or more: positive ones
// below TOO_WIDE_FROM[0] by compose, asterisks for the other finite ones,
// the text of the infinities and NaNs (row_fields.cpp).
template <int DECIMALS>
void format_large(std::uint32_t bits, char* out);
extern template void format_large<5>(std::uint32_t bits, char* out);
extern template void format_large<6>(std::uint32_t bits, char* out);

// The field of `bits` into out[0] to out[11].
template <int DECIMALS>
GRID2ASC_ALWAYS_INLINE void format(std::uint32_t bits, char* out) {
  if constexpr (std::endian::native != std::endian::little) {
    format_fixed_field_general(bits, WIDTH, DECIMALS, out);
  } else if ((bits & FLOAT_MAGNITUDE_MASK) >= Setting<DECIMALS>::TOO_WIDE_FROM[1]) [[unlikely]] {
    format_large<DECIMALS>(bits, out);
  } else {
    compose<DECIMALS>(bits, out);
  }
}

// The fields composed side by side at once: a line of the row layout.
inline constexpr std::size_t GROUP = row_fields::LINE_FIELDS;

// Fields side by side, one for each of `values` in order, into
// out[0] to out[12 x values.size() - 1]: as `format` on each value, but
// GROUP at a time as compose_side_by_side where none of them leaves the
// fast path.
template <int DECIMALS>
GRID2ASC_ALWAYS_INLINE void format_side_by_side(std::span<const float> values, char* out) {
  std::size_t i = 0;
  for (; i + GROUP <= values.size(); i += GROUP) {
    std::uint32_t bits[GROUP];
    std::uint32_t fast = 1;
    for (std::size_t k = 0; k < GROUP; ++k) {
      bits[k] = std::bit_cast<std::uint32_t>(values[i + k]);
      fast &= (bits[k] & FLOAT_MAGNITUDE_MASK) < Setting<DECIMALS>::TOO_WIDE_FROM[1] ? 1U : 0U;
    }
    // compose_side_by_side reads the values' lanes as a little-endian
    // machine lays them out; elsewhere each field is formatted alone.
    if (std::endian::native == std::endian::little && fast != 0) [[likely]] {
      compose_side_by_side<DECIMALS>(bits, out + WIDTH * i);
    } else {
      for (std::size_t k = 0; k < GROUP; ++k) format<DECIMALS>(bits[k], out + WIDTH * (i + k));
    }
  }
  for (; i < values.size(); ++i) format<DECIMALS>(std::bit_cast<std::uint32_t>(values[i]), out + WIDTH * i);
}

}  // namespace grid2asc::fields::row_kernel
