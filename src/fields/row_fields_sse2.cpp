// The SSE2 kernel of the row fields: what every x86-64 processor runs, taken
// where the AVX2 kernel is not. The method of row_fields_two_lanes.h: the
// steps of one value in a 32-bit lane (four at a time) up to K, those of
// its characters in a 64-bit lane (two at a time).
#include "fields/row_vector_kernels.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fields/always_inline.h"
#include "fields/float_bits.h"
#include "fields/row_fields_lines.h"
#include "fields/row_fields_two_lanes.h"
#include "fields/row_fields_x86.h"
#include "fields/row_kernel.h"

namespace grid2asc::fields::row_fields {

namespace {

using namespace two_lanes;
using row_kernel::GROUP;
using row_kernel::reciprocal;
using row_kernel::repeated;
using row_kernel::WIDTH;

GRID2ASC_ALWAYS_INLINE __m128i words_of(std::uint32_t value) {
  return _mm_set1_epi32(static_cast<std::int32_t>(value));
}

GRID2ASC_ALWAYS_INLINE __m128i lanes_of(std::uint64_t value) {
  return _mm_set1_epi64x(static_cast<std::int64_t>(value));
}

// A constant the compiler multiplies by as it is, instead of by a chain of
// shifts and additions that takes more instructions.
GRID2ASC_ALWAYS_INLINE __m128i opaque(__m128i value) {
#if defined(__GNUC__) || defined(__clang__)
  asm("" : "+x"(value));
#endif
  return value;
}

// The table TABLE picked by j: its first entry plus the steps of the
// powers each value reaches (`reached`, -1 where it does).
template <const auto& TABLE>
GRID2ASC_ALWAYS_INLINE __m128i by_j(const __m128i (&reached)[STEPS]) {
  static constexpr auto STEP = steps_of(TABLE);
  __m128i entry = words_of(TABLE[0]);
  for (int k = 0; k < STEPS; ++k) entry = _mm_add_epi32(entry, _mm_and_si128(reached[k], words_of(STEP[k])));
  return entry;
}

// The characters of two fields from their K (a 64-bit lane each), the
// place factor 2^t (in the lane's low half) and -1 in the lanes that take a
// sign: field 0 and field 1, each in the first twelve of sixteen bytes.
GRID2ASC_ALWAYS_INLINE void put_two(__m128i rounded, __m128i place, __m128i sign, __m128i& field_0,
                                    __m128i& field_1) {
  // The eight digits of K, as row_kernel's eight_digits with lanes of their
  // own: K / 10^4 as (K x 109951163) >> 40, exact below 10^8; x / 100 as
  // (x x 5243) >> 19, exact below 10^4; x / 10 as (x x 6554) >> 16, exact
  // below 100. A lane x with quotient q by c becomes q in its lower half and
  // x - q c in its upper one.
  constexpr std::uint64_t BY_10_000 = reciprocal(10'000, 40, POWERS_OF_TEN[8]);
  constexpr auto BY_100 = static_cast<short>(reciprocal(100, 19, 10'000));
  constexpr auto BY_10 = static_cast<short>(reciprocal(10, 16, 100));
  const __m128i upper = _mm_srli_epi64(_mm_mul_epu32(rounded, lanes_of(BY_10_000)), 40);
  const __m128i lower = _mm_sub_epi32(rounded, _mm_mul_epu32(upper, lanes_of(10'000)));
  __m128i lanes = _mm_or_si128(upper, _mm_slli_epi64(lower, 32));
  const __m128i hundreds = _mm_srli_epi32(_mm_mulhi_epu16(lanes, _mm_set1_epi16(BY_100)), 19 - 16);
  lanes = _mm_or_si128(
      _mm_slli_epi32(_mm_sub_epi32(lanes, _mm_mullo_epi16(hundreds, opaque(_mm_set1_epi16(100)))), 16),
      hundreds);
  const __m128i tens = _mm_mulhi_epu16(lanes, _mm_set1_epi16(BY_10));
  const __m128i digits =
      _mm_sub_epi16(_mm_slli_epi16(lanes, 8), _mm_mullo_epi16(tens, opaque(_mm_set1_epi16((10 << 8) - 1))));

  // The columns: the digit word times 2^t, a product for each half.
  const __m128i low_product = _mm_mul_epu32(digits, place);
  const __m128i high_product = _mm_mul_epu32(_mm_srli_epi64(digits, 32), place);
  const __m128i columns = _mm_or_si128(low_product, _mm_slli_epi64(high_product, 32));
  const __m128i second = _mm_add_epi32(_mm_srli_epi64(high_product, 24), words_of(repeated('0', 4)));
  // The point put in: the columns from the point's on move up a byte, and
  // column 7 (in `second`) out of the word.
  const __m128i before_point = lanes_of((std::uint64_t{1} << (8 * S::POINT)) - 1);
  __m128i first = _mm_or_si128(_mm_and_si128(columns, before_point),
                               _mm_slli_epi64(_mm_andnot_si128(before_point, columns), 8));

  // The rest as row_kernel's put_characters: the leading zeros blank, the
  // sign in the last blank.
  const __m128i ended =
      _mm_sub_epi64(_mm_or_si128(first, lanes_of(std::uint64_t{1} << (8 * S::POINT))), lanes_of(1));
  first = _mm_sub_epi64(_mm_add_epi64(first, lanes_of(S::CHARACTERS)),
                        _mm_and_si128(ended, lanes_of(repeated('0' - ' ', 8))));
  const __m128i sign_bits = _mm_and_si128(sign, lanes_of(repeated(('-' - ' ') << 4, 8)));
  first = _mm_add_epi64(
      first, _mm_srli_epi64(_mm_and_si128(_mm_xor_si128(ended, _mm_srli_epi64(ended, 8)), sign_bits), 4));
  field_0 = _mm_unpacklo_epi64(first, second);
  field_1 = _mm_unpackhi_epi64(first, second);
}

// Four fields from the bit patterns of four values, none of them leaving.
GRID2ASC_ALWAYS_INLINE void compose_four(__m128i bits, __m128i* fields) {
  const __m128i magnitude = _mm_and_si128(bits, words_of(FLOAT_MAGNITUDE_MASK));
  // -1 for each power of ten from 10^(c-d) on that the magnitude reaches.
  __m128i reached[STEPS];
  for (int k = 0; k < STEPS; ++k) reached[k] = _mm_cmpgt_epi32(magnitude, words_of(S::CAPPED_FROM[k] - 1));

  // x = trunc(v x 2 x 10^(d-j)) in doubles, two at a time; K = (x + 1) / 2.
  const __m128 value = _mm_castsi128_ps(magnitude);
  const __m128 scale = _mm_castsi128_ps(by_j<TWICE_SCALE>(reached));
  const __m128d low = _mm_mul_pd(_mm_cvtps_pd(value), _mm_cvtps_pd(scale));
  const __m128d high =
      _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(value, value)), _mm_cvtps_pd(_mm_movehl_ps(scale, scale)));
  const __m128i twice = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
  const __m128i rounded = _mm_srli_epi32(_mm_add_epi32(twice, words_of(1)), 1);

  // A sign where the value is negative and K is not 0.
  const __m128i sign =
      _mm_andnot_si128(_mm_cmpeq_epi32(rounded, _mm_setzero_si128()), _mm_srai_epi32(bits, 31));
  const __m128i place = by_j<PLACE>(reached);
  const __m128i zero = _mm_setzero_si128();
  put_two(_mm_unpacklo_epi32(rounded, zero), _mm_unpacklo_epi32(place, place), _mm_unpacklo_epi32(sign, sign),
          fields[0], fields[1]);
  put_two(_mm_unpackhi_epi32(rounded, zero), _mm_unpackhi_epi32(place, place), _mm_unpackhi_epi32(sign, sign),
          fields[2], fields[3]);
}

// Nonzero where a value leaves the path.
GRID2ASC_ALWAYS_INLINE int leaving(__m128i bits) {
  const __m128i magnitude = _mm_and_si128(bits, words_of(FLOAT_MAGNITUDE_MASK));
  return _mm_movemask_epi8(_mm_cmpgt_epi32(magnitude, words_of(S::TOO_WIDE_FROM[1] - 1)));
}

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
  if ((leaving(first_four) | leaving(rest)) != 0) return false;
  __m128i fields[8];
  compose_four(first_four, fields);
  compose_four(rest, fields + 4);
  const __m128i six[GROUP] = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
  static constexpr std::size_t AT[GROUP] = {0, WIDTH, 2 * WIDTH, 3 * WIDTH, 4 * WIDTH, 5 * WIDTH};
  store_fields(six, AT, count, out);
  return true;
}

bool two_lines(std::span<const float, 2 * LINE_FIELDS> values, std::size_t gap, char* out) {
  const __m128i bits[3] = {four_values(values.data()), four_values(values.data() + 4),
                           four_values(values.data() + 8)};
  if ((leaving(bits[0]) | leaving(bits[1]) | leaving(bits[2])) != 0) return false;
  __m128i twelve[2 * GROUP];
  compose_four(bits[0], twelve);
  compose_four(bits[1], twelve + 4);
  compose_four(bits[2], twelve + 8);
  std::size_t at[2 * GROUP];
  for (std::size_t i = 0; i < 2 * GROUP; ++i) at[i] = WIDTH * i + (i >= GROUP ? gap : 0);
  store_fields(twelve, at, 2 * GROUP, out);
  return true;
}

constexpr VectorKernel SSE2{"SSE2", line, lines_two_at_a_time<two_lines, line>};

}  // namespace

const VectorKernel* sse2_kernel() { return &SSE2; }

}  // namespace grid2asc::fields::row_fields

#else

namespace grid2asc::fields::row_fields {

const VectorKernel* sse2_kernel() { return nullptr; }

}  // namespace grid2asc::fields::row_fields

#endif
