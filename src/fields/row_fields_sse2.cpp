// The SSE2 kernel of the row fields: what every x86-64 processor runs, taken
// where the AVX2 kernel is not, by the method of
// row_fields_whole_and_fraction.h four values at a time in 32-bit lanes and
// eight in 16-bit lanes.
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
#include "fields/row_fields_whole_and_fraction.h"
#include "fields/row_fields_x86.h"
#include "fields/row_kernel.h"

namespace grid2asc::fields::row_fields {

namespace {

using row_kernel::GROUP;
using row_kernel::WIDTH;

// SSE2's operations on a vector of four 32-bit lanes, as the method
// (row_fields_whole_and_fraction.h) takes them.
struct Sse2Lanes {
  using Vector = __m128i;
  // The fraction stays a 4-byte real, because truncated_product widens it to doubles itself; the
  // whole part is already an integer in each lane.
  struct WholeAndFraction {
    __m128i whole;
    __m128 fraction;
  };

  // The cast keeps the bit pattern, so masks with the top bit set, such as the sign bit, pass
  // through the signed parameter unchanged.
  GRID2ASC_ALWAYS_INLINE static __m128i words(std::uint32_t value) {
    return _mm_set1_epi32(static_cast<std::int32_t>(value));
  }
  // Only the low 16 bits of `value` count: 0xFF00 arrives as a negative short with the same bits.
  GRID2ASC_ALWAYS_INLINE static __m128i halves(int value) {
    return _mm_set1_epi16(static_cast<short>(value));
  }
  GRID2ASC_ALWAYS_INLINE static __m128i zero() { return _mm_setzero_si128(); }
  // This looks at the top bit of each byte only, so it suits masks whose lanes are 0 or -1; a lane
  // holding 1 would read as none.
  GRID2ASC_ALWAYS_INLINE static bool any(__m128i lanes) { return _mm_movemask_epi8(lanes) != 0; }

  GRID2ASC_ALWAYS_INLINE static __m128i and_bits(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m128i or_bits(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m128i xor_bits(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
  // The first operand is the one inverted, (~a) & b: the mask of what to clear goes first.
  GRID2ASC_ALWAYS_INLINE static __m128i and_not(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m128i add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m128i sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m128i add32(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m128i sub32(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
  // A signed comparison, which is enough here since whole parts stay below 10^4 and Zl below
  // 20000, both under 2^15.
  GRID2ASC_ALWAYS_INLINE static __m128i greater16(__m128i a, __m128i b) { return _mm_cmpgt_epi16(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m128i greater32(__m128i a, __m128i b) { return _mm_cmpgt_epi32(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m128i equal16(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
  // The product has to be unsigned: the reciprocal 33555 for 1000 is above 32767 and would count
  // as negative in a signed one.
  GRID2ASC_ALWAYS_INLINE static __m128i multiply_high16(__m128i a, __m128i b) {
    return _mm_mulhi_epu16(a, b);
  }
  GRID2ASC_ALWAYS_INLINE static __m128i multiply_low16(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
  // Products of signed 16-bit halves, added in pairs. With both high halves 0 this is a full
  // 32-bit product: 99 x 20000 = 1980000.
  GRID2ASC_ALWAYS_INLINE static __m128i multiply_add16(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }
  // Packs with signed saturation: values below 2^15 and masks of 0 or -1 come through unchanged.
  // The lanes of `a` become the low four, those of `b` the high four.
  GRID2ASC_ALWAYS_INLINE static __m128i pack32(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m128i interleave_low16(__m128i a, __m128i b) {
    return _mm_unpacklo_epi16(a, b);
  }
  GRID2ASC_ALWAYS_INLINE static __m128i interleave_high16(__m128i a, __m128i b) {
    return _mm_unpackhi_epi16(a, b);
  }
  GRID2ASC_ALWAYS_INLINE static __m128i interleave_low32(__m128i a, __m128i b) {
    return _mm_unpacklo_epi32(a, b);
  }
  GRID2ASC_ALWAYS_INLINE static __m128i interleave_high32(__m128i a, __m128i b) {
    return _mm_unpackhi_epi32(a, b);
  }
  // (a + b + 1) >> 1 without overflow, which gives floor((Zl + P) / 2) from Zl and P - 1: 19999
  // and 999 give 10499.
  GRID2ASC_ALWAYS_INLINE static __m128i average16(__m128i a, __m128i b) { return _mm_avg_epu16(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m128i min8(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m128i shift_left16(__m128i a, int count) {
    return _mm_slli_epi16(a, count);
  }
  GRID2ASC_ALWAYS_INLINE static __m128i shift_right16(__m128i a, int count) {
    return _mm_srli_epi16(a, count);
  }
  GRID2ASC_ALWAYS_INLINE static __m128i shift_left32(__m128i a, int count) {
    return _mm_slli_epi32(a, count);
  }
  GRID2ASC_ALWAYS_INLINE static __m128i shift_right32(__m128i a, int count) {
    return _mm_srli_epi32(a, count);
  }
  // The choice is a template parameter because the shuffle encodes it in the instruction. Words 0
  // and 1 of the result come from `low`, 2 and 3 from `high`; the casts change no bits.
  template <int CHOICE>
  GRID2ASC_ALWAYS_INLINE static __m128i pick_words(__m128i low, __m128i high) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), CHOICE));
  }

  // h = trunc(|v|) and f = |v| - h from the magnitudes' bit patterns.
  GRID2ASC_ALWAYS_INLINE static WholeAndFraction whole_and_fraction(__m128i magnitude_bits) {
    const __m128 magnitude = _mm_castsi128_ps(magnitude_bits);
    // Truncates whatever the rounding mode is. The magnitude must be below 10^4, so that the
    // integer converts back exactly: 12.75 gives 12 and 0.75.
    const __m128i whole = _mm_cvttps_epi32(magnitude);
    return {whole, _mm_sub_ps(magnitude, _mm_cvtepi32_ps(whole))};
  }
  // trunc(f x by) in each lane, the product in doubles, two at a time.
  GRID2ASC_ALWAYS_INLINE static __m128i truncated_product(__m128 fraction, double by) {
    const __m128d factor = _mm_castsi128_pd(_mm_set1_epi64x(std::bit_cast<std::int64_t>(by)));
    // Each conversion leaves two integers in the low half of its vector, and the unpack joins them
    // in lane order; movehl brings values 2 and 3 down to where the widening reads. With f = 0.75,
    // a factor of 2000000 gives 1500000 and a factor of 100 gives 75.
    return _mm_unpacklo_epi64(
        _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(fraction), factor)),
        _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(fraction, fraction)), factor)));
  }
};

using Method = whole_and_fraction::Method<Sse2Lanes>;
using whole_and_fraction::S;

// -1 in the lanes of the values that leave the path.
GRID2ASC_ALWAYS_INLINE __m128i leaving_lanes(__m128i bits) {
  const __m128i magnitude = _mm_and_si128(bits, Sse2Lanes::words(FLOAT_MAGNITUDE_MASK));
  // With the sign bit cleared, bit patterns compare as signed integers in the order of the
  // magnitudes. 10000.0 itself leaves, and so do infinities and NaNs, whose patterns are higher
  // still.
  return _mm_cmpgt_epi32(magnitude, Sse2Lanes::words(S::TOO_WIDE_FROM[1] - 1));
}

GRID2ASC_ALWAYS_INLINE bool leaving(__m128i lanes) { return _mm_movemask_epi8(lanes) != 0; }

GRID2ASC_ALWAYS_INLINE __m128i four_values(const float* values) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
}

bool line(std::span<const float> values, char* out) {
  const std::size_t count = values.size();
  // Fewer than four values would make the load below read past the end of the span.
  if (count < 4 || count > GROUP) return false;
  const __m128i first_four = four_values(values.data());
  __m128i rest = _mm_setzero_si128();  // the values after the first four, zeros after them
  if (count == 6) {
    // Loads eight bytes, just values 4 and 5, so nothing past the span is read.
    rest = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values.data() + 4));
  } else if (count == 5) {
    rest = _mm_cvtsi32_si128(std::bit_cast<std::int32_t>(values[4]));
  }
  // Tested before any store, so a false return leaves `out` untouched. The zeros that pad `rest`
  // never leave the path.
  if (leaving(_mm_or_si128(leaving_lanes(first_four), leaving_lanes(rest)))) return false;
  __m128i fields[8];
  Method::eight_fields(Method::split_four(first_four), Method::split_four(rest), fields);
  const __m128i six[GROUP] = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
  static constexpr std::size_t AT[GROUP] = {0, WIDTH, 2 * WIDTH, 3 * WIDTH, 4 * WIDTH, 5 * WIDTH};
  // The fields made from padding are dropped here. Exactly count x WIDTH bytes are written, 60 for
  // five values.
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
    // Only the very last field has no room for the spill. At the other line ends it lands in the
    // gap, so the gap's contents must be written after the fields.
    if (field + 1 == 4 * LINE_FIELDS && last) {
      store_last_field(characters, place);
    } else {
      store_field(characters, place);
    }
  };
  (put(8 * SET + FIELD, fields[FIELD]), ...);
}

// Lines four at a time, values 0 to 23 as three sets of eight; the lines
// of a group with a value that leaves, and the last lines, one at a time.
std::size_t lines(std::span<const float> values, std::size_t gap, char* out) {
  constexpr std::size_t FOUR_LINES = 4 * LINE_FIELDS;
  // Values beyond the last full line are ignored.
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
    // Nothing of this group is stored yet; the loop below takes its lines again from `done`,
    // writes those before the one with the leaving value and stops there.
    if (leaving(leaving_values)) break;
    char* const at = out + line_size * done;
    // While more lines follow the group, the spill of its last field still falls inside the
    // output.
    const bool last = done + 4 == count;
    __m128i fields[8];
    Method::eight_fields(Method::split_four(bits[0]), Method::split_four(bits[1]), fields);
    put_set<0>(fields, at, line_size, last, std::make_index_sequence<8>());
    Method::eight_fields(Method::split_four(bits[2]), Method::split_four(bits[3]), fields);
    put_set<1>(fields, at, line_size, last, std::make_index_sequence<8>());
    Method::eight_fields(Method::split_four(bits[4]), Method::split_four(bits[5]), fields);
    put_set<2>(fields, at, line_size, last, std::make_index_sequence<8>());
  }
  for (; done < count; ++done, value += LINE_FIELDS) {
    if (!line(std::span<const float>(value, LINE_FIELDS), out + line_size * done)) break;
  }
  // The number of lines written from the start; less than the full count where a line was refused,
  // and the caller goes on from that line.
  return done;
}

constexpr VectorKernel SSE2{"SSE2", line, lines};

}  // namespace

// The kernel has static storage, so the pointer stays valid and is not the caller's to free.
const VectorKernel* sse2_kernel() { return &SSE2; }

}  // namespace grid2asc::fields::row_fields

#else

namespace grid2asc::fields::row_fields {

// On other processors there is no such kernel, and callers must check for null.
const VectorKernel* sse2_kernel() { return nullptr; }

}  // namespace grid2asc::fields::row_fields

#endif
