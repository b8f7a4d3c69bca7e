// The method of the x86-64 row kernels (SSE2 and AVX2), over the lanes of a
// vector of either width (`L`, the kernel's own operations on it). Each
// kernel file includes it once, the AVX2 one for its own instruction set,
// and takes what it needs: split_four for the values of a vector in 32-bit
// lanes, eight_fields for the fields of two of them.
//
// It takes no shift by a different amount in each lane, no byte shuffle and
// no 32-bit product in every lane, which SSE2 lacks, and so does not shift
// the digits of K by j places as row_kernel.h does. It splits the value
// into its whole part and its fraction instead, and the field into three
// words of four characters, each made of the same columns for every value:
// the rounding position changes the numbers the columns show, never where
// they stand.
//
// For |v| below TOO_WIDE_FROM[1] = 10^4, with j as in row_kernel.h (the
// powers 10, 100 and 1000 that |v| reaches) and the rounding step
// P = 10^j in units of the last decimal:
//
// 1. The whole part h = trunc(|v|) (cvttps2dq, below 10^4) and the fraction
//    f = |v| - h, exact: it is the bits of |v| below the units, fewer than
//    its own. j counts the powers 10, 100 and 1000 that h reaches, as |v|
//    does, since they are integers.
// 2. The field shows h x 10^6 + W in units of 10^-6 with its last j
//    digits 0, where W = floor(f x 10^6 + P / 2): the rounding of |v| to
//    6 - j decimals adds h x 10^(6-j), an integer, to that of f. With
//    Z = floor(2 x 10^6 x f), W = floor((Z + P) / 2). Z comes from the
//    product of f and 2 x 10^6 in doubles (24 bits by 14 bits of odd part,
//    below 2^38: exact) truncated, and is below 2 x 10^6.
// 3. Z is split into its hundredths Zh = floor(Z / 20000) (below 100) and
//    Zl = Z - 20000 Zh, and W into W1 = Zh + c (the first two decimals)
//    and W2 = floor((Zl + P) / 2) - 10^4 c (the last four), with c = 1
//    where floor((Zl + P) / 2) reaches 10^4. Where W1 reaches 100, it is 0
//    and the whole part h + 1; on the path that stays below 10^4 (the
//    value just below 10^n rounds below it, row_kernel.h).
// 4. The digits of h, W1 and W2, two to a 16-bit lane as bytes: the field
//    is then the words [sign, h digits 1 to 3], [h digit 4, '.', W1] and
//    [W2] with its last j digits 0. The zeros of h before its first digit
//    that is not 0 become blanks, its units digit too where h is 0, and
//    the last blank takes the sign, as in row_kernel's put_characters.
//
// Steps 1 and 2 go in 32-bit lanes (in doubles for the products), the rest
// in 16-bit lanes: twice as many values at a time. No step rounds, so
// neither the rounding mode nor a flush of subnormals changes a field.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "fields/always_inline.h"
#include "fields/decimal_digits.h"
#include "fields/float_bits.h"
#include "fields/row_kernel.h"

namespace grid2asc::fields::row_fields::whole_and_fraction {

using row_kernel::reciprocal;
using row_kernel::repeated;
using row_kernel::WIDTH;

constexpr int DECIMALS = row_kernel::ROW_DECIMALS;
using S = row_kernel::Setting<DECIMALS>;

static_assert(S::POINT == 5 && WIDTH == 12,
              "the field is three words: [sign, 3 digits], [digit, '.', 2], [4]");
static_assert(S::TOO_WIDE_FROM[1] == std::bit_cast<std::uint32_t>(10'000.0F), "whole parts below 10^4");

// The whole parts from which j is one more: 10^(c-d) to 10^(c-d+2), the
// powers the path reaches.
constexpr int STEPS = 3;
static_assert(S::CAPPED_FROM[STEPS] >= S::TOO_WIDE_FROM[1], "the path reaches three of the powers");
constexpr std::array<int, STEPS> REACHED_FROM = [] {
  std::array<int, STEPS> powers{};
  for (int step = 0; step < STEPS; ++step) {
    powers[static_cast<std::size_t>(step)] =
        static_cast<int>(POWERS_OF_TEN[static_cast<std::size_t>(SIGNIFICANT_DIGIT_CAP - DECIMALS + step)]);
  }
  return powers;
}();

// 2 x 10^d, by which the fraction is multiplied, and 20000, Z's hundredth.
constexpr double TWICE_UNITS = 2.0 * static_cast<double>(POWERS_OF_TEN[DECIMALS]);
constexpr int HUNDREDTH = 2 * 10'000;

// The last bit pattern of a magnitude whose K is 0 (below 10^-d / 2),
// and that of one whose whole part rounds to 0 (below 1 - 10^-d / 2): up
// to the first, a negative value takes no sign, up to the second it takes
// it in the column of the units. Found from the 4-byte reals nearest them
// by the exact test of step 2, 2 x 10^d x |v| against 1 and 2 x 10^d - 1.
consteval std::uint32_t last_below(double twice_units_at) {
  const auto fits = [twice_units_at](std::uint32_t bits) {
    return static_cast<double>(std::bit_cast<float>(bits)) * TWICE_UNITS < twice_units_at;
  };
  std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(twice_units_at / TWICE_UNITS));
  while (!fits(bits)) --bits;
  while (fits(bits + 1)) ++bits;
  return bits;
}
constexpr std::uint32_t LAST_ROUNDING_TO_0 = last_below(1.0);
constexpr std::uint32_t LAST_WHOLE_0 = last_below(TWICE_UNITS - 1.0);

// The words of a 32-bit lane choice (each 128-bit half): word 0 from
// `low`, 1 from `low`, 2 and 3 from `high`, as the lane operations' pick
// of words takes it.
consteval int word_choice(int high_3, int high_2, int low_1, int low_0) {
  return high_3 << 6 | high_2 << 4 | low_1 << 2 | low_0;
}

// The method over the lanes L: L::Vector, and L's operations on it, each
// one instruction of the kernel's set (row_fields_sse2.cpp has the list).
template <class L>
struct Method {
  using V = typename L::Vector;

  // -1 where the value is negative and its magnitude lies beyond that of
  // the pattern `last`: with the sign bit flipped, the pattern of a negative
  // value is its magnitude, that of a positive one a negative signed integer.
  GRID2ASC_ALWAYS_INLINE static V negative_beyond(V sign_flipped, std::uint32_t last) {
    return L::greater32(sign_flipped, L::words(last));
  }

  // A constant the compiler multiplies by as it is, instead of by a chain of
  // shifts and additions that takes more instructions.
  GRID2ASC_ALWAYS_INLINE static V opaque(V value) {
#if defined(__GNUC__) || defined(__clang__)
    asm("" : "+x"(value));
#endif
    return value;
  }

  // Steps 1 and 2 for four values, in 32-bit lanes.
  struct Four {
    V whole;       // h
    V hundredths;  // Zh
    V rest;        // Zl
    V flipped;     // the bit pattern with its sign bit flipped
  };

  GRID2ASC_ALWAYS_INLINE static Four split_four(V bits) {
    // Z, and Zh as floor(100 f) (floor(Z / 20000) = floor(2 x 10^d f / 20000)),
    // each product as exact as Z's.
    const typename L::WholeAndFraction parts =
        L::whole_and_fraction(L::and_bits(bits, L::words(FLOAT_MAGNITUDE_MASK)));
    const V twice = L::truncated_product(parts.fraction, TWICE_UNITS);
    const V hundredths = L::truncated_product(parts.fraction, TWICE_UNITS / HUNDREDTH);
    // Zl = Z - 20000 Zh, the product exact in the lane's low half.
    const V rest = L::sub32(twice, L::multiply_add16(hundredths, L::words(HUNDREDTH)));
    return {parts.whole, hundredths, rest, L::xor_bits(bits, L::words(FLOAT_SIGN_BIT))};
  }

  // -1 where the value is negative and K is not 0.
  GRID2ASC_ALWAYS_INLINE static V negative(const Four& four) {
    return negative_beyond(four.flipped, LAST_ROUNDING_TO_0);
  }

  // Each byte 0xD2 where the sign stands among the first four columns (the
  // value is negative and h, once rounded, is not 0), else 0xDF.
  GRID2ASC_ALWAYS_INLINE static V head_sign(const Four& four) {
    return L::xor_bits(
        L::and_bits(negative_beyond(four.flipped, LAST_WHOLE_0), L::words(repeated(0xDF ^ 0xD2, 4))),
        L::words(repeated(0xDF, 4)));
  }

  // The two digit bytes of each 16-bit lane x below 100, the first in the
  // low byte: with q = x / 10 as (x x 6554) >> 16 (exact below 100,
  // reciprocal checks it), x becomes q in its low byte and x - 10 q in its
  // high one as (x << 8) - q (10 x 2^8 - 1).
  GRID2ASC_ALWAYS_INLINE static V two_digits(V lanes) {
    constexpr auto BY_10 = static_cast<short>(reciprocal(10, 16, 100));
    const V tens = L::multiply_high16(lanes, L::halves(BY_10));
    return L::sub16(L::shift_left16(lanes, 8), L::multiply_low16(tens, opaque(L::halves((10 << 8) - 1))));
  }

  struct FourDigits {
    V first;  // digits 1 and 2
    V last;   // digits 3 and 4
  };

  // The four digit bytes of each 16-bit lane x below 10^4, two lanes of two,
  // from the quotients of x by 10, 100 and 1000, side by side rather than
  // one after the other: (x x 6554) >> 16, (x x 5243) >> 19 and
  // (x x 33555) >> 25, each exact below 10^4. Digits 1 and 2 are those of
  // x / 100 as in two_digits; digits 3 and 4 are x / 10 - 10 (x / 100) and
  // x - 10 (x / 10), that is (x << 8) - (x / 10) (10 x 2^8 - 1) - 10 (x / 100)
  // modulo 2^16.
  GRID2ASC_ALWAYS_INLINE static FourDigits four_digits(V lanes) {
    constexpr auto BY_10 = static_cast<short>(reciprocal(10, 16, 10'000));
    constexpr auto BY_100 = static_cast<short>(reciprocal(100, 19, 10'000));
    constexpr auto BY_1000 = static_cast<short>(reciprocal(1000, 25, 10'000));
    const V tens = L::multiply_high16(lanes, L::halves(BY_10));
    const V hundreds = L::shift_right16(L::multiply_high16(lanes, L::halves(BY_100)), 19 - 16);
    const V thousands = L::shift_right16(L::multiply_high16(lanes, L::halves(BY_1000)), 25 - 16);
    const V pair = opaque(L::halves((10 << 8) - 1));
    const V first = L::sub16(L::shift_left16(hundreds, 8), L::multiply_low16(thousands, pair));
    const V last = L::sub16(L::sub16(L::shift_left16(lanes, 8), L::multiply_low16(tens, pair)),
                            L::multiply_low16(hundreds, opaque(L::halves(10))));
    return {first, last};
  }

  // Step 3 for eight values, two Fours, in 16-bit lanes.
  struct Rounded {
    V whole;        // h
    V whole_carry;  // -1 where the decimals carry into h
    V first_two;    // W1
    V last_four;    // W2
    // The digit bytes of W2 that are 0, in its two digit lanes: digit 4
    // from 10^(c-d) on, digit 3 from the next power, digit 2 from the one
    // after.
    V cleared_first;
    V cleared_last;
    // What the units digit of h becomes where h is 0: 0x10 or 0x1D, which
    // the xor of the middle word with '0' turns into a blank or '-'.
    V units_blank;
  };

  GRID2ASC_ALWAYS_INLINE static Rounded round_eight(const Four& a, const Four& b) {
    const V whole = L::pack32(a.whole, b.whole);
    const V hundredths = L::pack32(a.hundredths, b.hundredths);
    const V rest = L::pack32(a.rest, b.rest);
    // -1 for each power of ten from 10^(c-d) on that the value reaches, and
    // the rounding step P less 1 from them: 10^j - 1 is the sum of
    // 10^(k+1) - 10^k over the powers reached.
    const V reached[STEPS] = {L::greater16(whole, L::halves(REACHED_FROM[0] - 1)),
                              L::greater16(whole, L::halves(REACHED_FROM[1] - 1)),
                              L::greater16(whole, L::halves(REACHED_FROM[2] - 1))};
    const V step_less_one =
        L::add16(L::add16(L::and_bits(reached[0], L::halves(REACHED_FROM[0] - 1)),
                          L::and_bits(reached[1], L::halves(REACHED_FROM[1] - REACHED_FROM[0]))),
                 L::and_bits(reached[2], L::halves(REACHED_FROM[2] - REACHED_FROM[1])));
    // floor((Zl + P) / 2) as the rounded average of Zl and P - 1 (below
    // 2^16). It reaches 10^4, and W1 takes 1 more, where Zl + P reaches
    // 20000: Zl above 19998 - (P - 1). Where Zh is also 99, W1 is 0 and h
    // takes the 1. Both conditions are known before the average.
    const V carry = L::greater16(rest, L::sub16(L::halves(2 * 10'000 - 2), step_less_one));
    const V whole_carry = L::and_bits(L::equal16(hundredths, L::halves(100 - 1)), carry);
    const V last_four = L::sub16(L::average16(rest, step_less_one), L::and_bits(carry, L::halves(10'000)));
    const V first_two = L::and_not(whole_carry, L::sub16(hundredths, carry));
    const V units_blank = L::or_bits(L::and_bits(L::pack32(negative(a), negative(b)), L::halves('-' - ' ')),
                                     L::halves('0' ^ ' '));
    return {whole,
            whole_carry,
            first_two,
            last_four,
            L::and_bits(reached[2], L::halves(0xFF00)),
            L::or_bits(L::and_bits(reached[0], L::halves(0xFF00)), reached[1]),
            units_blank};
  }

  // The three words of each field: [sign, h digits 1 to 3], [h digit 4,
  // '.', W1], [W2], each a 32-bit lane, for the four values of a Four.
  struct Words {
    V head;
    V middle;
    V tail;
  };

  // The head word from its digit bytes [0, h digits 1 to 3]. Less 1, the
  // bytes before the first one not 0 turn to 0xFF (the first byte, the sign's
  // column, always does) and the others stay below 16. Xor'ed with 0xDF those
  // bytes are ' ', with 0xD2 '-', the others 0xD0 or more: the smaller byte
  // of that and the digit's character is the character, all the leading
  // zeros blanks or signs. The same with the bytes shifted down by one, 0xFF
  // where the next byte is a blank too, turns all of them but the last into
  // blanks (digit 4 of h, past the lane, is shown or takes the sign itself).
  GRID2ASC_ALWAYS_INLINE static V head_characters(V digits, V head_sign) {
    const V ended = L::sub32(digits, L::words(1));
    const V shown = L::min8(L::or_bits(digits, L::words(repeated('0', 4))), L::xor_bits(ended, head_sign));
    return L::min8(shown, L::xor_bits(L::shift_right32(ended, 8), L::words(repeated(0xDF, 4))));
  }

  // The words of four values from their digit bytes, each a 32-bit lane:
  // [h digits 1 to 4], [h digit 4 or its blank, 0, W1], [W2].
  GRID2ASC_ALWAYS_INLINE static Words words_of_four(V integer, V middle, V decimals, const Four& four) {
    return {head_characters(L::shift_left32(integer, 8), head_sign(four)),
            L::xor_bits(middle, L::words('0' | '.' << 8 | '0' << 16 | std::uint32_t{'0'} << 24)),
            L::add32(decimals, L::words(repeated('0', 4)))};
  }

  // The digit lanes of eight values from their Rounded, W2's last j digits
  // 0: h, the units digit of h with its blank (the words' [h digit 4, 0]),
  // W1, W2.
  struct EightDigits {
    FourDigits integer;
    V units;
    V point;
    FourDigits decimals;
  };

  // The units digit of h (`integer`) and its blank where h is 0.
  GRID2ASC_ALWAYS_INLINE static V units_of(V integer, const FourDigits& digits, const Rounded& rounded) {
    return L::or_bits(L::shift_right16(digits.last, 8),
                      L::and_bits(L::equal16(integer, L::zero()), rounded.units_blank));
  }

  GRID2ASC_ALWAYS_INLINE static FourDigits cleared(FourDigits decimals, V first, V last) {
    return {L::and_not(first, decimals.first), L::and_not(last, decimals.last)};
  }

  // h is h + 1 where the decimals carry into it: rarely, and so on a
  // branch, which lets the digits of h go ahead of the rounding.
  GRID2ASC_ALWAYS_INLINE static EightDigits digits_of_eight(const Rounded& rounded) {
    V whole = rounded.whole;
    if (L::any(rounded.whole_carry)) [[unlikely]] {
      whole = L::sub16(whole, rounded.whole_carry);
    }
    const FourDigits integer = four_digits(whole);
    return {integer, units_of(whole, integer, rounded), two_digits(rounded.first_two),
            cleared(four_digits(rounded.last_four), rounded.cleared_first, rounded.cleared_last)};
  }

  // The fields of a Words, each in the first twelve of sixteen bytes: those
  // of values 0 to 3 of each 128-bit half, in four vectors.
  GRID2ASC_ALWAYS_INLINE static void fields_of(const Words& words, V* fields) {
    const V first = L::interleave_low32(words.head, words.middle);
    const V second = L::interleave_high32(words.head, words.middle);
    fields[0] = L::template pick_words<word_choice(0, 0, 1, 0)>(first, words.tail);
    fields[1] = L::template pick_words<word_choice(1, 1, 3, 2)>(first, words.tail);
    fields[2] = L::template pick_words<word_choice(2, 2, 1, 0)>(second, words.tail);
    fields[3] = L::template pick_words<word_choice(3, 3, 3, 2)>(second, words.tail);
  }

  // Eight fields from two Fours.
  GRID2ASC_ALWAYS_INLINE static void eight_fields(const Four& a, const Four& b, V* fields) {
    const EightDigits digits = digits_of_eight(round_eight(a, b));
    fields_of(words_of_four(L::interleave_low16(digits.integer.first, digits.integer.last),
                            L::interleave_low16(digits.units, digits.point),
                            L::interleave_low16(digits.decimals.first, digits.decimals.last), a),
              fields);
    fields_of(words_of_four(L::interleave_high16(digits.integer.first, digits.integer.last),
                            L::interleave_high16(digits.units, digits.point),
                            L::interleave_high16(digits.decimals.first, digits.decimals.last), b),
              fields + 4);
  }
};

}  // namespace grid2asc::fields::row_fields::whole_and_fraction
