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
#include "fields/row_fields_x86.h"
#include "fields/row_kernel.h"

namespace grid2asc::fields::row_fields {

namespace {

using row_kernel::GROUP;
using row_kernel::WIDTH;

// The method of row_kernel.h, one field in each 64-bit lane of a
// 256-bit register, four at a time. It differs in one step only: lanes have
// no 64 x 64-bit product, so K comes from x = floor(2 v / 10^(j-d)), which
// is m x 5^(d-j) (32 x 32 bits) shifted right by s = 149 - d - E + j, and
// K = floor((x + 1) / 2); a lane shift by 64 or more gives 0, which takes
// care of zeros and subnormals. The digits are split as there, but with
// lanes of their own: 32-bit lanes of four digits, 16-bit lanes of two.
// Its tables and constants are the row kernel's.
constexpr int DECIMALS = row_kernel::ROW_DECIMALS;
using S = row_kernel::Setting<DECIMALS>;
using row_kernel::in_each_lane;
using row_kernel::reciprocal;
using row_kernel::repeated;

// The byte shuffle that puts the point in: in each field's first eight
// bytes, the columns before the point, a 0 byte for it (an index with its
// top bit set), then the columns after it; the same in each 128-bit half.
constexpr auto POINT_SHUFFLE = [] {
  std::array<std::int8_t, 32> shuffle{};
  for (std::size_t half = 0; half < 32; half += 16) {
    for (std::size_t field = 0; field < 16; field += 8) {
      for (std::size_t column = 0; column < 8; ++column) {
        const std::size_t source = column < S::POINT ? column : column - 1;
        shuffle[half + field + column] =
            column == S::POINT ? std::int8_t{-128} : static_cast<std::int8_t>(field + source);
      }
    }
  }
  return shuffle;
}();

struct Fields {
  // Fields 0 and 2, and 1 and 3: each a 128-bit half of the first eight
  // characters, then the last four, then four bytes of no use.
  __m256i even;
  __m256i odd;
};

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i lanes_of(std::int64_t value) {
  return _mm256_set1_epi64x(value);
}

// A constant the compiler multiplies by as it is, instead of by a chain of
// shifts and additions that takes more instructions.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i opaque(__m256i value) {
  asm("" : "+x"(value));
  return value;
}

[[gnu::target("avx2"), gnu::always_inline]] inline Fields compose_four(__m256i bits) {
  const __m256i magnitude = _mm256_and_si256(bits, lanes_of(FLOAT_MAGNITUDE_MASK));
  // j: 1 for each power of ten from 10^(c-d) on that the magnitude reaches
  // (the comparisons give -1 for true).
  __m256i capped = _mm256_setzero_si256();
  for (const std::uint32_t power : S::CAPPED_FROM) {
    capped = _mm256_sub_epi64(capped, _mm256_cmpgt_epi64(magnitude, lanes_of(std::int64_t{power} - 1)));
  }
  // 5^(d-j), picked by j from the low halves of a register.
  static_assert(S::FIVES.size() <= 8);
  const __m256i five = _mm256_permutevar8x32_epi32(
      _mm256_setr_epi32(static_cast<int>(S::FIVES[0]), static_cast<int>(S::FIVES[1]),
                        static_cast<int>(S::FIVES[2]), static_cast<int>(S::FIVES[3]),
                        static_cast<int>(S::FIVES[4]), 0, 0, 0),
      capped);
  const __m256i shift =
      _mm256_add_epi64(_mm256_sub_epi64(lanes_of(row_kernel::SHIFT_OF_SMALLEST_BINADE - DECIMALS),
                                        _mm256_srli_epi64(magnitude, FLOAT_MANTISSA_BITS)),
                       capped);
  const __m256i mantissa =
      _mm256_or_si256(_mm256_and_si256(bits, lanes_of(FLOAT_FRACTION_MASK)), lanes_of(FLOAT_HIDDEN_BIT));
  const __m256i twice = _mm256_srlv_epi64(_mm256_mul_epu32(mantissa, five), shift);
  const __m256i rounded = _mm256_srli_epi64(_mm256_add_epi64(twice, lanes_of(1)), 1);

  // The eight digits of K: K / 10^4 as (K x 109951163) >> 40, exact below
  // 10^8; x / 100 as (x x 5243) >> 19, exact below 10^4; x / 10 as
  // (x x 6554) >> 16, exact below 100.
  constexpr std::int64_t BY_10_000 = reciprocal(10'000, 40, POWERS_OF_TEN[8]);
  constexpr short BY_100 = reciprocal(100, 19, 10'000);
  constexpr short BY_10 = reciprocal(10, 16, 100);
  const __m256i upper = _mm256_srli_epi64(_mm256_mul_epu32(rounded, lanes_of(BY_10_000)), 40);
  const __m256i lower = _mm256_sub_epi64(rounded, _mm256_mul_epu32(upper, lanes_of(10'000)));
  __m256i lanes = _mm256_or_si256(upper, _mm256_slli_epi64(lower, 32));
  // A lane x with quotient q by c becomes q in its lower half and x - q c
  // in its upper one as (x << n/2) - q (c 2^(n/2) - 1), n the lane's bits.
  const __m256i hundreds = _mm256_srli_epi32(_mm256_mulhi_epu16(lanes, _mm256_set1_epi16(BY_100)), 19 - 16);
  lanes = _mm256_sub_epi32(_mm256_slli_epi32(lanes, 16),
                           _mm256_mullo_epi32(hundreds, opaque(_mm256_set1_epi32((100 << 16) - 1))));
  const __m256i tens = _mm256_mulhi_epu16(lanes, _mm256_set1_epi16(BY_10));
  const __m256i digits = _mm256_sub_epi16(_mm256_slli_epi16(lanes, 8),
                                          _mm256_mullo_epi16(tens, opaque(_mm256_set1_epi16((10 << 8) - 1))));

  // The characters, as put_characters: placed by 8 x (CAP_STEPS - j), the
  // point put in, the leading zeros blank, the sign in the last blank.
  const __m256i capped_bytes = _mm256_slli_epi64(capped, 3);
  const __m256i columns = _mm256_srli_epi64(
      _mm256_sllv_epi64(digits, _mm256_sub_epi64(lanes_of(8 * row_kernel::CAP_STEPS), capped_bytes)), 8);
  const __m256i point = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(POINT_SHUFFLE.data()));
  __m256i first = _mm256_shuffle_epi8(columns, point);
  const __m256i second = _mm256_add_epi64(_mm256_srlv_epi64(_mm256_srli_epi64(digits, 32), capped_bytes),
                                          lanes_of(static_cast<std::int64_t>(repeated('0', 4))));
  const __m256i ended =
      _mm256_sub_epi64(_mm256_or_si256(first, lanes_of(std::int64_t{1} << (8 * S::POINT))), lanes_of(1));
  first =
      _mm256_sub_epi64(_mm256_add_epi64(first, lanes_of(static_cast<std::int64_t>(S::CHARACTERS))),
                       _mm256_and_si256(ended, lanes_of(static_cast<std::int64_t>(repeated('0' - ' ', 8)))));
  const __m256i negative = _mm256_cmpgt_epi64(bits, lanes_of(FLOAT_MAGNITUDE_MASK));
  const __m256i zero = _mm256_cmpeq_epi64(rounded, _mm256_setzero_si256());
  const __m256i sign_bits =
      _mm256_and_si256(_mm256_andnot_si256(zero, negative),
                       lanes_of(static_cast<std::int64_t>(repeated(('-' - ' ') << 4, 8))));
  first = _mm256_add_epi64(
      first, _mm256_srli_epi64(
                 _mm256_and_si256(_mm256_xor_si256(ended, _mm256_srli_epi64(ended, 8)), sign_bits), 4));
  return {_mm256_unpacklo_epi64(first, second), _mm256_unpackhi_epi64(first, second)};
}

// The values of `bits` (zero-extended to 64-bit lanes) whose field leaves
// the path: -1 in their lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i leaving(__m256i bits) {
  const __m256i magnitude = _mm256_and_si256(bits, lanes_of(FLOAT_MAGNITUDE_MASK));
  return _mm256_cmpgt_epi64(magnitude, lanes_of(static_cast<std::int64_t>(S::TOO_WIDE_FROM[1]) - 1));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i four_values(const float* values) {
  return _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values)));
}

// Four, five or six fields side by side.
[[gnu::target("avx2")]] bool some_fields(const float* values, std::size_t count, char* out) {
  const __m256i first_four = four_values(values);
  __m128i rest = _mm_setzero_si128();  // the values after the first four, zeros after them
  if (count == 6) {
    rest = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + 4));
  } else if (count == 5) {
    rest = _mm_cvtsi32_si128(std::bit_cast<std::int32_t>(values[4]));
  }
  const __m256i last_two = _mm256_cvtepu32_epi64(rest);
  const __m256i leaving_lanes = _mm256_or_si256(leaving(first_four), leaving(last_two));
  if (_mm256_testz_si256(leaving_lanes, leaving_lanes) == 0) return false;
  const Fields a = compose_four(first_four);
  const Fields b = compose_four(last_two);
  const __m128i fields[6] = {
      _mm256_castsi256_si128(a.even),     _mm256_castsi256_si128(a.odd),  _mm256_extracti128_si256(a.even, 1),
      _mm256_extracti128_si256(a.odd, 1), _mm256_castsi256_si128(b.even), _mm256_castsi256_si128(b.odd),
  };
  static constexpr std::size_t AT[6] = {0, WIDTH, 2 * WIDTH, 3 * WIDTH, 4 * WIDTH, 5 * WIDTH};
  store_fields(fields, AT, count, out);
  return true;
}

// Two lines of six fields, `gap` bytes between them.
[[gnu::target("avx2")]] bool two_lines(std::span<const float, 2 * LINE_FIELDS> values, std::size_t gap,
                                       char* out) {
  const __m256i bits[3] = {four_values(values.data()), four_values(values.data() + 4),
                           four_values(values.data() + 8)};
  const __m256i leaving_lanes =
      _mm256_or_si256(_mm256_or_si256(leaving(bits[0]), leaving(bits[1])), leaving(bits[2]));
  if (_mm256_testz_si256(leaving_lanes, leaving_lanes) == 0) return false;
  const Fields a = compose_four(bits[0]);
  const Fields b = compose_four(bits[1]);
  const Fields c = compose_four(bits[2]);
  const __m128i fields[2 * GROUP] = {
      _mm256_castsi256_si128(a.even),      _mm256_castsi256_si128(a.odd),
      _mm256_extracti128_si256(a.even, 1), _mm256_extracti128_si256(a.odd, 1),
      _mm256_castsi256_si128(b.even),      _mm256_castsi256_si128(b.odd),
      _mm256_extracti128_si256(b.even, 1), _mm256_extracti128_si256(b.odd, 1),
      _mm256_castsi256_si128(c.even),      _mm256_castsi256_si128(c.odd),
      _mm256_extracti128_si256(c.even, 1), _mm256_extracti128_si256(c.odd, 1),
  };
  std::size_t at[2 * GROUP];
  for (std::size_t i = 0; i < 2 * GROUP; ++i) at[i] = WIDTH * i + (i >= GROUP ? gap : 0);
  store_fields(fields, at, 2 * GROUP, out);
  return true;
}

bool line(std::span<const float> values, char* out) {
  return values.size() >= 4 && values.size() <= GROUP && some_fields(values.data(), values.size(), out);
}

constexpr VectorKernel AVX2{"AVX2", line, two_lines};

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
