// The SSE2 kernel of the row fields: what every x86-64 processor runs, taken
// where the AVX2 kernel is not. SSE2 has no shift by a different amount in
// each lane, no byte shuffle and no 32-bit product in every lane, so the
// kernel does not shift the digits of K by j places as row_kernel.h does.
// It splits the value into its whole part and its fraction instead, and
// the field into three words of four characters, each made of the same
// columns for every value: the rounding position changes the numbers the
// columns show, never where they stand.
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
// Steps 1 and 2 go four values at a time in 32-bit lanes (two at a time in
// doubles), the rest eight at a time in 16-bit lanes. No step rounds, so
// neither the rounding mode nor a flush of subnormals changes a field.
#include "fields/row_vector_kernels.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "fields/always_inline.h"
#include "fields/decimal_digits.h"
#include "fields/float_bits.h"
#include "fields/row_fields_x86.h"
#include "fields/row_kernel.h"

namespace grid2asc::fields::row_fields {

namespace {

using row_kernel::GROUP;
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
constexpr std::uint32_t last_below(double twice_units_at) {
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

GRID2ASC_ALWAYS_INLINE __m128i words_of(std::uint32_t value) {
  return _mm_set1_epi32(static_cast<std::int32_t>(value));
}

GRID2ASC_ALWAYS_INLINE __m128i halves_of(int value) { return _mm_set1_epi16(static_cast<short>(value)); }

// A constant the compiler multiplies by as it is, instead of by a chain of
// shifts and additions that takes more instructions.
GRID2ASC_ALWAYS_INLINE __m128i opaque(__m128i value) {
#if defined(__GNUC__) || defined(__clang__)
  asm("" : "+x"(value));
#endif
  return value;
}

// -1 where the value is negative and its magnitude lies beyond that of
// the pattern `last`: with the sign bit flipped, the pattern of a negative
// value is its magnitude, that of a positive one a negative signed integer.
GRID2ASC_ALWAYS_INLINE __m128i negative_beyond(__m128i sign_flipped, std::uint32_t last) {
  return _mm_cmpgt_epi32(sign_flipped, words_of(last));
}

// Both halves `value`, as the compiler loads them from one constant.
GRID2ASC_ALWAYS_INLINE __m128d doubles_of(double value) {
  return _mm_castsi128_pd(_mm_set1_epi64x(std::bit_cast<std::int64_t>(value)));
}

// Steps 1 and 2 for four values, in 32-bit lanes.
struct Four {
  __m128i whole;       // h
  __m128i hundredths;  // Zh
  __m128i rest;        // Zl
  __m128i flipped;     // the bit pattern with its sign bit flipped
};

GRID2ASC_ALWAYS_INLINE Four split_four(__m128i bits) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_and_si128(bits, words_of(FLOAT_MAGNITUDE_MASK)));
  const __m128i whole = _mm_cvttps_epi32(magnitude);
  const __m128 fraction = _mm_sub_ps(magnitude, _mm_cvtepi32_ps(whole));
  // Z, and Zh as floor(100 f) (floor(Z / 20000) = floor(2 x 10^d f / 20000)),
  // the product as exact as Z's.
  const __m128d low = _mm_cvtps_pd(fraction);
  const __m128d high = _mm_cvtps_pd(_mm_movehl_ps(fraction, fraction));
  const auto truncated = [low, high](__m128d by) {
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(low, by)), _mm_cvttpd_epi32(_mm_mul_pd(high, by)));
  };
  const __m128i twice = truncated(doubles_of(TWICE_UNITS));
  const __m128i hundredths = truncated(doubles_of(TWICE_UNITS / HUNDREDTH));
  // Zl = Z - 20000 Zh, the product exact in the lane's low half.
  const __m128i rest = _mm_sub_epi32(twice, _mm_madd_epi16(hundredths, words_of(HUNDREDTH)));
  return {whole, hundredths, rest, _mm_xor_si128(bits, words_of(FLOAT_SIGN_BIT))};
}

// -1 where the value is negative and K is not 0.
GRID2ASC_ALWAYS_INLINE __m128i negative(const Four& four) {
  return negative_beyond(four.flipped, LAST_ROUNDING_TO_0);
}

// Each byte 0xD2 where the sign stands among the first four columns (the
// value is negative and h, once rounded, is not 0), else 0xDF.
GRID2ASC_ALWAYS_INLINE __m128i head_sign(const Four& four) {
  return _mm_xor_si128(
      _mm_and_si128(negative_beyond(four.flipped, LAST_WHOLE_0), words_of(repeated(0xDF ^ 0xD2, 4))),
      words_of(repeated(0xDF, 4)));
}

// The two digit bytes of each 16-bit lane x below 100, the first in the
// low byte: with q = x / 10 as (x x 6554) >> 16 (exact below 100,
// reciprocal checks it), x becomes q in its low byte and x - 10 q in its
// high one as (x << 8) - q (10 x 2^8 - 1).
GRID2ASC_ALWAYS_INLINE __m128i two_digits(__m128i lanes) {
  constexpr auto BY_10 = static_cast<short>(reciprocal(10, 16, 100));
  const __m128i tens = _mm_mulhi_epu16(lanes, halves_of(BY_10));
  return _mm_sub_epi16(_mm_slli_epi16(lanes, 8), _mm_mullo_epi16(tens, opaque(halves_of((10 << 8) - 1))));
}

struct FourDigits {
  __m128i first;  // digits 1 and 2
  __m128i last;   // digits 3 and 4
};

// The four digit bytes of each 16-bit lane x below 10^4, two lanes of two,
// from the quotients of x by 10, 100 and 1000, side by side rather than
// one after the other: (x x 6554) >> 16, (x x 5243) >> 19 and
// (x x 33555) >> 25, each exact below 10^4. Digits 1 and 2 are those of
// x / 100 as in two_digits; digits 3 and 4 are x / 10 - 10 (x / 100) and
// x - 10 (x / 10), that is (x << 8) - (x / 10) (10 x 2^8 - 1) - 10 (x / 100)
// modulo 2^16.
GRID2ASC_ALWAYS_INLINE FourDigits four_digits(__m128i lanes) {
  constexpr auto BY_10 = static_cast<short>(reciprocal(10, 16, 10'000));
  constexpr auto BY_100 = static_cast<short>(reciprocal(100, 19, 10'000));
  constexpr auto BY_1000 = static_cast<short>(reciprocal(1000, 25, 10'000));
  const __m128i tens = _mm_mulhi_epu16(lanes, halves_of(BY_10));
  const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(lanes, halves_of(BY_100)), 19 - 16);
  const __m128i thousands = _mm_srli_epi16(_mm_mulhi_epu16(lanes, halves_of(BY_1000)), 25 - 16);
  const __m128i pair = opaque(halves_of((10 << 8) - 1));
  const __m128i first = _mm_sub_epi16(_mm_slli_epi16(hundreds, 8), _mm_mullo_epi16(thousands, pair));
  const __m128i last = _mm_sub_epi16(_mm_sub_epi16(_mm_slli_epi16(lanes, 8), _mm_mullo_epi16(tens, pair)),
                                     _mm_mullo_epi16(hundreds, opaque(halves_of(10))));
  return {first, last};
}

// Step 3 for eight values, two Fours, in 16-bit lanes.
struct Rounded {
  __m128i whole;        // h
  __m128i whole_carry;  // -1 where the decimals carry into h
  __m128i first_two;    // W1
  __m128i last_four;    // W2
  // The digit bytes of W2 that are 0, in its two digit lanes: digit 4
  // from 10^(c-d) on, digit 3 from the next power, digit 2 from the one
  // after.
  __m128i cleared_first;
  __m128i cleared_last;
  // What the units digit of h becomes where h is 0: 0x10 or 0x1D, which
  // the xor of the middle word with '0' turns into a blank or '-'.
  __m128i units_blank;
};

GRID2ASC_ALWAYS_INLINE Rounded round_eight(const Four& a, const Four& b) {
  const __m128i whole = _mm_packs_epi32(a.whole, b.whole);
  const __m128i hundredths = _mm_packs_epi32(a.hundredths, b.hundredths);
  const __m128i rest = _mm_packs_epi32(a.rest, b.rest);
  // -1 for each power of ten from 10^(c-d) on that the value reaches, and
  // the rounding step P less 1 from them: 10^j - 1 is the sum of
  // 10^(k+1) - 10^k over the powers reached.
  const __m128i reached[STEPS] = {_mm_cmpgt_epi16(whole, halves_of(REACHED_FROM[0] - 1)),
                                  _mm_cmpgt_epi16(whole, halves_of(REACHED_FROM[1] - 1)),
                                  _mm_cmpgt_epi16(whole, halves_of(REACHED_FROM[2] - 1))};
  const __m128i step_less_one =
      _mm_add_epi16(_mm_add_epi16(_mm_and_si128(reached[0], halves_of(REACHED_FROM[0] - 1)),
                                  _mm_and_si128(reached[1], halves_of(REACHED_FROM[1] - REACHED_FROM[0]))),
                    _mm_and_si128(reached[2], halves_of(REACHED_FROM[2] - REACHED_FROM[1])));
  // floor((Zl + P) / 2) as the rounded average of Zl and P - 1 (below
  // 2^16). It reaches 10^4, and W1 takes 1 more, where Zl + P reaches
  // 20000: Zl above 19998 - (P - 1). Where Zh is also 99, W1 is 0 and h
  // takes the 1. Both conditions are known before the average.
  const __m128i carry = _mm_cmpgt_epi16(rest, _mm_sub_epi16(halves_of(2 * 10'000 - 2), step_less_one));
  const __m128i whole_carry = _mm_and_si128(_mm_cmpeq_epi16(hundredths, halves_of(100 - 1)), carry);
  const __m128i last_four =
      _mm_sub_epi16(_mm_avg_epu16(rest, step_less_one), _mm_and_si128(carry, halves_of(10'000)));
  const __m128i first_two = _mm_andnot_si128(whole_carry, _mm_sub_epi16(hundredths, carry));
  const __m128i units_blank = _mm_or_si128(
      _mm_and_si128(_mm_packs_epi32(negative(a), negative(b)), halves_of('-' - ' ')), halves_of('0' ^ ' '));
  return {whole,
          whole_carry,
          first_two,
          last_four,
          _mm_and_si128(reached[2], halves_of(0xFF00)),
          _mm_or_si128(_mm_and_si128(reached[0], halves_of(0xFF00)), reached[1]),
          units_blank};
}

// The three words of each field: [sign, h digits 1 to 3], [h digit 4,
// '.', W1], [W2], each a 32-bit lane, for the four values of a Four.
struct Words {
  __m128i head;
  __m128i middle;
  __m128i tail;
};

// The head word from its digit bytes [0, h digits 1 to 3]. Less 1, the
// bytes before the first one not 0 turn to 0xFF (the first byte, the sign's
// column, always does) and the others stay below 16. Xor'ed with 0xDF those
// bytes are ' ', with 0xD2 '-', the others 0xD0 or more: the smaller byte
// of that and the digit's character is the character, all the leading
// zeros blanks or signs. The same with the bytes shifted down by one, 0xFF
// where the next byte is a blank too, turns all of them but the last into
// blanks (digit 4 of h, past the lane, is shown or takes the sign itself).
GRID2ASC_ALWAYS_INLINE __m128i head_characters(__m128i digits, __m128i head_sign) {
  const __m128i ended = _mm_sub_epi32(digits, words_of(1));
  const __m128i shown =
      _mm_min_epu8(_mm_or_si128(digits, words_of(repeated('0', 4))), _mm_xor_si128(ended, head_sign));
  return _mm_min_epu8(shown, _mm_xor_si128(_mm_srli_epi32(ended, 8), words_of(repeated(0xDF, 4))));
}

// The words of four values from their digit bytes, each a 32-bit lane:
// [h digits 1 to 4], [h digit 4 or its blank, 0, W1], [W2].
GRID2ASC_ALWAYS_INLINE Words words_of_four(__m128i integer, __m128i middle, __m128i decimals,
                                           const Four& four) {
  return {head_characters(_mm_slli_epi32(integer, 8), head_sign(four)),
          _mm_xor_si128(middle, words_of('0' | '.' << 8 | '0' << 16 | std::uint32_t{'0'} << 24)),
          _mm_add_epi32(decimals, words_of(repeated('0', 4)))};
}

// The digit lanes of eight values from their Rounded, W2's last j digits
// 0: h, the units digit of h with its blank (the words' [h digit 4, 0]),
// W1, W2.
struct EightDigits {
  FourDigits integer;
  __m128i units;
  __m128i point;
  FourDigits decimals;
};

// The units digit of h (`integer`) and its blank where h is 0.
GRID2ASC_ALWAYS_INLINE __m128i units_of(__m128i integer, const FourDigits& digits, const Rounded& rounded) {
  return _mm_or_si128(_mm_srli_epi16(digits.last, 8),
                      _mm_and_si128(_mm_cmpeq_epi16(integer, _mm_setzero_si128()), rounded.units_blank));
}

GRID2ASC_ALWAYS_INLINE FourDigits cleared(FourDigits decimals, __m128i first, __m128i last) {
  return {_mm_andnot_si128(first, decimals.first), _mm_andnot_si128(last, decimals.last)};
}

// h is h + 1 where the decimals carry into it: rarely, and so on a
// branch, which lets the digits of h go ahead of the rounding.
GRID2ASC_ALWAYS_INLINE EightDigits digits_of_eight(const Rounded& rounded) {
  __m128i whole = rounded.whole;
  if (_mm_movemask_epi8(rounded.whole_carry) != 0) [[unlikely]] {
    whole = _mm_sub_epi16(whole, rounded.whole_carry);
  }
  const FourDigits integer = four_digits(whole);
  return {integer, units_of(whole, integer, rounded), two_digits(rounded.first_two),
          cleared(four_digits(rounded.last_four), rounded.cleared_first, rounded.cleared_last)};
}

// The four fields of a Words, each in the first twelve of sixteen bytes.
GRID2ASC_ALWAYS_INLINE void fields_of(const Words& words, __m128i* fields) {
  const __m128 first = _mm_castsi128_ps(_mm_unpacklo_epi32(words.head, words.middle));
  const __m128 second = _mm_castsi128_ps(_mm_unpackhi_epi32(words.head, words.middle));
  const __m128 tail = _mm_castsi128_ps(words.tail);
  fields[0] = _mm_castps_si128(_mm_shuffle_ps(first, tail, _MM_SHUFFLE(0, 0, 1, 0)));
  fields[1] = _mm_castps_si128(_mm_shuffle_ps(first, tail, _MM_SHUFFLE(1, 1, 3, 2)));
  fields[2] = _mm_castps_si128(_mm_shuffle_ps(second, tail, _MM_SHUFFLE(2, 2, 1, 0)));
  fields[3] = _mm_castps_si128(_mm_shuffle_ps(second, tail, _MM_SHUFFLE(3, 3, 3, 2)));
}

// Eight fields from two Fours.
GRID2ASC_ALWAYS_INLINE void eight_fields(const Four& a, const Four& b, __m128i* fields) {
  const EightDigits digits = digits_of_eight(round_eight(a, b));
  fields_of(words_of_four(_mm_unpacklo_epi16(digits.integer.first, digits.integer.last),
                          _mm_unpacklo_epi16(digits.units, digits.point),
                          _mm_unpacklo_epi16(digits.decimals.first, digits.decimals.last), a),
            fields);
  fields_of(words_of_four(_mm_unpackhi_epi16(digits.integer.first, digits.integer.last),
                          _mm_unpackhi_epi16(digits.units, digits.point),
                          _mm_unpackhi_epi16(digits.decimals.first, digits.decimals.last), b),
            fields + 4);
}

// -1 in the lanes of the values that leave the path.
GRID2ASC_ALWAYS_INLINE __m128i leaving_lanes(__m128i bits) {
  const __m128i magnitude = _mm_and_si128(bits, words_of(FLOAT_MAGNITUDE_MASK));
  return _mm_cmpgt_epi32(magnitude, words_of(S::TOO_WIDE_FROM[1] - 1));
}

GRID2ASC_ALWAYS_INLINE bool leaving(__m128i lanes) { return _mm_movemask_epi8(lanes) != 0; }

GRID2ASC_ALWAYS_INLINE __m128i four_values(const float* values) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
}

bool line(std::span<const float> values, char* out) {
  const std::size_t count = values.size();
  if (count < 4 || count > GROUP) return false;
  const __m128i first_four = four_values(values.data());
  __m128i rest = _mm_setzero_si128();  // the values after the first four, zeros after them
  if (count == 6) {
    rest = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values.data() + 4));
  } else if (count == 5) {
    rest = _mm_cvtsi32_si128(std::bit_cast<std::int32_t>(values[4]));
  }
  if (leaving(_mm_or_si128(leaving_lanes(first_four), leaving_lanes(rest)))) return false;
  __m128i fields[8];
  eight_fields(split_four(first_four), split_four(rest), fields);
  const __m128i six[GROUP] = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
  static constexpr std::size_t AT[GROUP] = {0, WIDTH, 2 * WIDTH, 3 * WIDTH, 4 * WIDTH, 5 * WIDTH};
  store_fields(six, AT, count, out);
  return true;
}

// The fields of set SET of eight in a group of four lines at `at`, lines
// `line_size` apart; `last` where nothing may follow the group.
template <std::size_t SET, std::size_t... FIELD>
GRID2ASC_ALWAYS_INLINE void put_set(const __m128i (&fields)[8], char* at, std::size_t line_size, bool last,
                                    std::index_sequence<FIELD...>) {
  const auto put = [&](std::size_t field, __m128i characters) {
    char* const place = at + line_size * (field / LINE_FIELDS) + WIDTH * (field % LINE_FIELDS);
    if (field + 1 == 4 * LINE_FIELDS && last) {
      const __m128i fields_of_one[1] = {characters};
      static constexpr std::size_t AT[1] = {0};
      store_fields(fields_of_one, AT, 1, place);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(place), characters);
    }
  };
  (put(8 * SET + FIELD, fields[FIELD]), ...);
}

// Lines four at a time, values 0 to 23 as three sets of eight; the lines
// of a group with a value that leaves, and the last lines, one at a time.
std::size_t lines(std::span<const float> values, std::size_t gap, char* out) {
  constexpr std::size_t FOUR_LINES = 4 * LINE_FIELDS;
  const std::size_t count = values.size() / LINE_FIELDS;
  const std::size_t line_size = WIDTH * LINE_FIELDS + gap;
  const float* value = values.data();
  std::size_t done = 0;
  for (; done + 4 <= count; done += 4, value += FOUR_LINES) {
    __m128i bits[6];
    __m128i leaving_values = _mm_setzero_si128();
    for (std::size_t i = 0; i < 6; ++i) {
      bits[i] = four_values(value + 4 * i);
      leaving_values = _mm_or_si128(leaving_values, leaving_lanes(bits[i]));
    }
    if (leaving(leaving_values)) break;
    char* const at = out + line_size * done;
    const bool last = done + 4 == count;
    __m128i fields[8];
    eight_fields(split_four(bits[0]), split_four(bits[1]), fields);
    put_set<0>(fields, at, line_size, last, std::make_index_sequence<8>());
    eight_fields(split_four(bits[2]), split_four(bits[3]), fields);
    put_set<1>(fields, at, line_size, last, std::make_index_sequence<8>());
    eight_fields(split_four(bits[4]), split_four(bits[5]), fields);
    put_set<2>(fields, at, line_size, last, std::make_index_sequence<8>());
  }
  for (; done < count; ++done, value += LINE_FIELDS) {
    if (!line(std::span<const float>(value, LINE_FIELDS), out + line_size * done)) break;
  }
  return done;
}

constexpr VectorKernel SSE2{"SSE2", line, lines};

}  // namespace

const VectorKernel* sse2_kernel() { return &SSE2; }

}  // namespace grid2asc::fields::row_fields

#else

namespace grid2asc::fields::row_fields {

const VectorKernel* sse2_kernel() { return nullptr; }

}  // namespace grid2asc::fields::row_fields

#endif
