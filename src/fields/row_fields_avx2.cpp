// The AVX2 kernel of the row fields, taken where the x86-64 processor has
// AVX2 (asked at run time), unless the build leaves it out.
#include "fields/row_vector_kernels.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(GRID2ASC_NO_AVX2_KERNELS)

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fields/float_bits.h"
#include "fields/row_kernel.h"

namespace grid2asc::fields::row_fields {

namespace {

using row_kernel::GROUP;
using row_kernel::reciprocal;
using row_kernel::WIDTH;

// Eight fields at a time, one value in each 32-bit lane of a 256-bit
// register. The method is that of row_kernel.h, with the facts of the fast
// path put to use (magnitudes below 10^4 = TOO_WIDE_FROM[1], 6 decimals):
//
// 1. j counts the powers 10, 100 and 1000 that the magnitude reaches (one
//    comparison of bit patterns each), and K = floor(|v| x 10^(6-j) + 1/2).
//    The product is exact in doubles (a 24-bit mantissa times 5^(6-j),
//    below 2^14, times a power of two), and so is the sum: it stays below
//    2^24 with at most 38 significant bits, and so within 53 bits.
//    The truncation to an integer is then K, whatever the rounding mode.
//    K is below 10^7: |v| < 10^(j+1) rounds below it with 7 significant
//    digits, as TOO_WIDE_FROM shows for the widest magnitude; and for j >= 1
//    it is at least 10^6.
// 2. So the field is one of a few templates: the blanks, the sign column,
//    the integer digits, the point, the 6 - j other digits of K, and j
//    zeros. Write K as the eight digits D0 to D7 (D0 always 0). The
//    integer digits are D1 to D(j+1), or none where K is below 10^6 (a
//    magnitude that rounds below 1 shows no integer digit): count them
//    j' + 1, with j' = j, or -1 there. Column k < 5 of the field shows
//    D(k - 3 + j'), and column k > 5 shows D(k - 4 + j): a byte shuffle
//    whose indexes are a base plus j' or j. Indexes below 0 pick nothing
//    (the blanks), index 0 picks D0, which holds the sign, and indexes 8 to
//    10 pick the trailing zeros.
// 3. The sign: K + 13 x 10^7 where the value is negative and K is not 0, so
//    that D0 becomes 13 and ' ' + 13 is '-'.
// 4. The digits come from multiply-shifts, as row_kernel's eight_digits: K
//    in two 16-bit halves of 10^4, each in two bytes of 100, each of those in
//    two bytes of 10, then spread to a 64-bit lane of digit bytes per value.
//    Every quotient is exact over its range (reciprocal checks each), and
//    the step "(x << n/2) - q (c 2^(n/2) - 1)", which leaves q in a lane's
//    lower half and x - q c in its upper one, is exact modulo 2^n too.
constexpr int DECIMALS = row_kernel::ROW_DECIMALS;
using S = row_kernel::Setting<DECIMALS>;
constexpr int STEPS = 3;  // the powers 10, 100 and 1000
static_assert(S::CAPPED_FROM[STEPS] == S::TOO_WIDE_FROM[1], "j stays below 4 on the path");
static_assert(S::POINT == 5 && WIDTH == 12, "the templates are those of width 12 with 6 decimals");

constexpr std::uint32_t SIGN_OFFSET = 130'000'000;  // 13 x 10^7: D0 becomes 13
static_assert(' ' + 13 == '-');

// The smallest magnitude whose K is not 0: |v| x 10^6 >= 1/2, that is
// m x 10^7 >= 5 x 2^-q for v = m x 2^q. Bit patterns of positive reals are
// in the order of their values, so a binary search finds it.
constexpr std::uint32_t SMALLEST_SHOWN = [] {
  std::uint32_t low = 0;
  std::uint32_t high = S::CAPPED_FROM[0];  // 10 is shown
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const DecodedFloat value(middle);
    const int shift = -value.binary_exponent();  // from 20 (for 10) up
    // Past a shift of 60 the value is below 2^-36: not shown.
    const bool shown = shift <= 60 && std::uint64_t{value.mantissa()} * 10'000'000 >= std::uint64_t{5}
                                                                                          << shift;
    if (shown) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}();

// 10^(6-j) as 4-byte reals, by the low three bits of -j (as the lane
// permutation takes its indexes): 0, 7, 6 and 5 for j = 0 to 3.
constexpr std::array<float, 8> SCALE_BY_MINUS_J = {1e6F, 0, 0, 0, 0, 1e3F, 1e4F, 1e5F};

// The shuffle's base: column k < 5 takes k - 3 (j' is added), column k > 5
// takes k - 4 (j is added); the point's column takes 15, where the source
// holds the point, and is left out of the adding. Columns 12 to 15 are of
// no use.
constexpr std::array<std::int8_t, 16> COLUMN_BASE = {-3, -2, -1, 0, 1, 15, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr int POINT_COLUMN = 5;

// The bytes that give each field its j' and j: bytes 4 i + 1 and 4 i of a
// 128-bit half (-j' and -j of its value i), in the columns before the point
// and after it.
constexpr std::array<std::int8_t, 32> j_of_value(int i) {
  std::array<std::int8_t, 32> pick{};
  for (std::size_t k = 0; k < 32; ++k) {
    const std::size_t column = k % 16;
    pick[k] = column == POINT_COLUMN ? std::int8_t{-128}
                                     : static_cast<std::int8_t>(4 * i + (column < POINT_COLUMN ? 1 : 0));
  }
  return pick;
}
constexpr std::array<std::array<std::int8_t, 32>, 4> J_OF_VALUE = {j_of_value(0), j_of_value(1),
                                                                   j_of_value(2), j_of_value(3)};

template <std::size_t SIZE>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load(const std::array<std::int8_t, SIZE>& bytes) {
  if constexpr (SIZE == 16) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
  } else {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes.data()));
  }
}

// A constant in every lane, from memory: a load that an instruction takes
// as its operand, where the compiler would build it anew in each loop turn.
template <class Lane, Lane VALUE>
struct Lanes {
  alignas(32) static constexpr auto VALUES = [] {
    std::array<Lane, 32 / sizeof(Lane)> lanes{};
    lanes.fill(VALUE);
    return lanes;
  }();
};
template <class Lane, Lane VALUE>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i every_lane() {
  __m256i value = _mm256_load_si256(reinterpret_cast<const __m256i*>(Lanes<Lane, VALUE>::VALUES.data()));
  asm("" : "+x"(value));
  return value;
}
template <std::uint32_t VALUE>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i words() {
  return every_lane<std::uint32_t, VALUE>();
}

// The fields of eight values, none of them leaving: fields[i] holds value
// i's field in its first twelve bytes, and value i + 4's in its upper half.
[[gnu::target("avx2"), gnu::always_inline]] inline void compose_eight(__m256i bits, __m256i (&fields)[4]) {
  // -j in every byte of a value's lane (the comparisons give -1 for true),
  // and so in its low three bits too.
  const __m256i magnitude = _mm256_and_si256(bits, words<FLOAT_MAGNITUDE_MASK>());
  const __m256i minus_j =
      _mm256_add_epi8(_mm256_add_epi8(_mm256_cmpgt_epi32(magnitude, words<S::CAPPED_FROM[0] - 1>()),
                                      _mm256_cmpgt_epi32(magnitude, words<S::CAPPED_FROM[1] - 1>())),
                      _mm256_cmpgt_epi32(magnitude, words<S::CAPPED_FROM[2] - 1>()));

  // Step 1: K, four at a time in doubles.
  const __m256 value = _mm256_castsi256_ps(magnitude);
  const __m256 scale = _mm256_permutevar8x32_ps(_mm256_loadu_ps(SCALE_BY_MINUS_J.data()), minus_j);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d low = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(value)),
                                                  _mm256_cvtps_pd(_mm256_castps256_ps128(scale))),
                                    half);
  const __m256d high = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(value, 1)),
                                                   _mm256_cvtps_pd(_mm256_extractf128_ps(scale, 1))),
                                     half);
  __m256i rounded = _mm256_setr_m128i(_mm256_cvttpd_epi32(low), _mm256_cvttpd_epi32(high));
  // -j' in byte 1 of each lane: one more where K is below 10^6.
  const __m256i below_one = _mm256_cmpgt_epi32(words<1'000'000>(), rounded);
  const __m256i minus_j_and_j_prime = _mm256_sub_epi8(minus_j, _mm256_and_si256(below_one, words<0xFF00>()));

  // Step 3: the sign, where v <= -SMALLEST_SHOWN.
  const __m256 shown_negative = _mm256_cmp_ps(
      _mm256_castsi256_ps(bits), _mm256_set1_ps(-std::bit_cast<float>(SMALLEST_SHOWN)), _CMP_LE_OQ);
  rounded =
      _mm256_add_epi32(rounded, _mm256_and_si256(_mm256_castps_si256(shown_negative), words<SIGN_OFFSET>()));

  // Step 4: K / 10^4 as (K x 109951163) >> 40 for the even lanes and the
  // odd ones, x / 100 as (x x 5243) >> 19, x / 10 as (x x 6554) >> 16, each
  // exact up to what the sign offset makes of its lanes.
  constexpr std::uint32_t LARGEST = SIGN_OFFSET + 9'999'999;
  constexpr auto BY_10_000 = static_cast<std::uint32_t>(reciprocal(10'000, 40, LARGEST + 1));
  constexpr auto BY_100 = static_cast<short>(reciprocal(100, 19, LARGEST / 10'000 + 1));
  constexpr auto BY_10 = static_cast<short>(reciprocal(10, 16, LARGEST / 1'000'000 + 1));
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(rounded, words<BY_10_000>()), 40);
  const __m256i odd =
      _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(rounded, 32), words<BY_10_000>()), 40 - 32);
  const __m256i upper = _mm256_blend_epi32(even, odd, 0b1010'1010);
  __m256i lanes = _mm256_sub_epi32(_mm256_slli_epi32(rounded, 16),
                                   _mm256_mullo_epi32(upper, words<(10'000U << 16) - 1>()));
  const __m256i hundreds = _mm256_srli_epi16(_mm256_mulhi_epu16(lanes, every_lane<short, BY_100>()), 19 - 16);
  lanes = _mm256_sub_epi16(_mm256_slli_epi16(lanes, 8),
                           _mm256_mullo_epi16(hundreds, every_lane<short, (100 << 8) - 1>()));

  // Each value's four bytes of 100 to four 16-bit lanes, two values in each
  // 128-bit half: values 0, 1 (and 4, 5) in the first, values 2, 3 (and 6,
  // 7) in the second. Then the digit bytes, D0 as a blank (or the sign), D1
  // to D7 as characters.
  constexpr std::int64_t CHARACTERS = 0x3030'3030'3030'3020;  // "0000000" after ' '
  constexpr std::int64_t TAIL = 0x2E30'3030'3030'3030;        // "0000000."
  static_assert((CHARACTERS & 0xFF) == ' ' && (CHARACTERS >> 8 & 0xFF) == '0');
  static_assert((TAIL >> 56) == '.' && (TAIL & 0xFF) == '0');
  const __m256i pairs[2] = {_mm256_unpacklo_epi8(lanes, _mm256_setzero_si256()),
                            _mm256_unpackhi_epi8(lanes, _mm256_setzero_si256())};
  for (std::size_t pair = 0; pair < 2; ++pair) {
    const __m256i tens = _mm256_mulhi_epu16(pairs[pair], every_lane<short, BY_10>());
    const __m256i digits =
        _mm256_add_epi8(_mm256_sub_epi16(_mm256_slli_epi16(pairs[pair], 8),
                                         _mm256_mullo_epi16(tens, every_lane<short, (10 << 8) - 1>())),
                        every_lane<std::int64_t, CHARACTERS>());
    // Step 2: each field's source, its digit bytes and after them seven
    // zeros and the point, shuffled by its columns.
    for (std::size_t second = 0; second < 2; ++second) {
      const std::size_t i = 2 * pair + second;
      const __m256i source = second == 0 ? _mm256_unpacklo_epi64(digits, every_lane<std::int64_t, TAIL>())
                                         : _mm256_unpackhi_epi64(digits, every_lane<std::int64_t, TAIL>());
      const __m256i columns =
          _mm256_sub_epi8(load(COLUMN_BASE), _mm256_shuffle_epi8(minus_j_and_j_prime, load(J_OF_VALUE[i])));
      fields[i] = _mm256_max_epu8(_mm256_shuffle_epi8(source, columns), every_lane<char, ' '>());
    }
  }
}

// -1 in the lanes of the values whose field leaves the path.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i leaving(__m256i bits) {
  return _mm256_cmpgt_epi32(_mm256_and_si256(bits, words<FLOAT_MAGNITUDE_MASK>()),
                            words<S::TOO_WIDE_FROM[1] - 1>());
}

// A field, the first twelve bytes of `field`, at `out`: sixteen bytes
// stored, the last four of no use (the next field, or the gap before it,
// takes their place), or where nothing may follow, eight and four.
[[gnu::target("avx2"), gnu::always_inline]] inline void store_field(__m128i field, char* out) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), field);
}
[[gnu::target("avx2"), gnu::always_inline]] inline void store_last_field(__m128i field, char* out) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), field);
  const auto last_four = static_cast<std::uint32_t>(_mm_extract_epi32(field, 2));
  std::memcpy(out + 8, &last_four, 4);
}

// Field i of compose_eight, for i from 0 to 7.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i field_of(const __m256i (&fields)[4], int i) {
  return i < 4 ? _mm256_castsi256_si128(fields[i]) : _mm256_extracti128_si256(fields[i - 4], 1);
}

// Four, five or six fields side by side.
[[gnu::target("avx2")]] bool some_fields(const float* values, std::size_t count, char* out) {
  __m128i rest = _mm_setzero_si128();  // the values after the first four, zeros after them
  if (count == 6) {
    rest = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + 4));
  } else if (count == 5) {
    rest = _mm_cvtsi32_si128(std::bit_cast<std::int32_t>(values[4]));
  }
  const __m256i bits = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values)), rest);
  const __m256i leaving_lanes = leaving(bits);
  if (_mm256_testz_si256(leaving_lanes, leaving_lanes) == 0) return false;
  __m256i fields[4];
  compose_eight(bits, fields);
  for (int i = 0; i < 3; ++i) store_field(field_of(fields, i), out + WIDTH * i);
  for (int i = 3; i < 6; ++i) {
    if (static_cast<std::size_t>(i) + 1 == count) {
      store_last_field(field_of(fields, i), out + WIDTH * i);
      break;
    }
    store_field(field_of(fields, i), out + WIDTH * i);
  }
  return true;
}

bool line(std::span<const float> values, char* out) {
  return values.size() >= 4 && values.size() <= GROUP && some_fields(values.data(), values.size(), out);
}

// The fields of set SET of eight in a group of four lines at `at`, lines
// `line_size` apart; `last` where nothing may follow the group.
template <std::size_t SET>
[[gnu::target("avx2"), gnu::always_inline]] inline void put_set(__m256i bits, char* at, std::size_t line_size,
                                                                bool last) {
  __m256i fields[4];
  compose_eight(bits, fields);
  for (int i = 0; i < 8; ++i) {
    const std::size_t field = 8 * SET + static_cast<std::size_t>(i);
    char* const place = at + line_size * (field / LINE_FIELDS) + WIDTH * (field % LINE_FIELDS);
    if (field + 1 == 4 * LINE_FIELDS && last) {
      store_last_field(field_of(fields, i), place);
    } else {
      store_field(field_of(fields, i), place);
    }
  }
}

// Lines four at a time, values 0 to 23 as three sets of eight; the lines
// of a set with a value that leaves, and the last lines, one at a time.
[[gnu::target("avx2")]] std::size_t lines(std::span<const float> values, std::size_t gap, char* out) {
  constexpr std::size_t SET = 8;
  constexpr std::size_t FOUR_LINES = 4 * LINE_FIELDS;
  const std::size_t count = values.size() / LINE_FIELDS;
  const std::size_t line_size = WIDTH * LINE_FIELDS + gap;
  const float* value = values.data();
  std::size_t done = 0;
  for (; done + 4 <= count; done += 4, value += FOUR_LINES) {
    const __m256i bits[3] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(value)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(value + SET)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(value + 2 * SET))};
    const __m256i leaving_lanes =
        _mm256_or_si256(_mm256_or_si256(leaving(bits[0]), leaving(bits[1])), leaving(bits[2]));
    if (_mm256_testz_si256(leaving_lanes, leaving_lanes) == 0) break;
    char* const at = out + line_size * done;
    const bool last = done + 4 == count;
    put_set<0>(bits[0], at, line_size, last);
    put_set<1>(bits[1], at, line_size, last);
    put_set<2>(bits[2], at, line_size, last);
  }
  for (; done < count; ++done, value += LINE_FIELDS) {
    if (!some_fields(value, LINE_FIELDS, out + line_size * done)) break;
  }
  return done;
}

constexpr VectorKernel AVX2{"AVX2", line, lines};

}  // namespace

const VectorKernel* avx2_kernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 ? &AVX2 : nullptr;
}

}  // namespace grid2asc::fields::row_fields

#else

namespace grid2asc::fields::row_fields {

const VectorKernel* avx2_kernel() { return nullptr; }

}  // namespace grid2asc::fields::row_fields

#endif
