// The AVX2 kernel of the row fields, taken where the x86-64 processor has
// AVX2 (asked at run time), unless the build leaves it out: the method of
// row_fields_whole_and_fraction.h, as the SSE2 kernel takes it, with twice
// the lanes: eight values at a time in 32-bit lanes, sixteen in 16-bit
// lanes. Its operations work within each 128-bit half, so each half goes
// as the SSE2 kernel's one vector does, and a field's place follows from
// the half that holds it.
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
#include <type_traits>
#include <utility>

#include "fields/always_inline.h"
#include "fields/decimal_digits.h"
#include "fields/float_bits.h"
#include "fields/row_fields_x86.h"
#include "fields/row_kernel.h"

// Everything from here to the end of the kernel's code is compiled for
// AVX2, and runs only where the processor has it. Every header the method
// takes is included above, outside: what the region defines is the
// kernel's alone (in this file's unnamed namespace, or the method's
// templates taken with its lanes), never an inline function that another
// file might end up calling.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "fields/row_fields_whole_and_fraction.h"

namespace grid2asc::fields::row_fields {

namespace {

using row_kernel::GROUP;
using row_kernel::WIDTH;

// AVX2's operations on a vector of eight 32-bit lanes, as the method takes
// them.
struct Avx2Lanes {
  using Vector = __m256i;
  struct WholeAndFraction {
    __m256i whole;
    __m256 fraction;
  };

  GRID2ASC_ALWAYS_INLINE static __m256i words(std::uint32_t value) {
    return _mm256_set1_epi32(static_cast<std::int32_t>(value));
  }
  GRID2ASC_ALWAYS_INLINE static __m256i halves(int value) {
    return _mm256_set1_epi16(static_cast<short>(value));
  }
  GRID2ASC_ALWAYS_INLINE static __m256i zero() { return _mm256_setzero_si256(); }
  GRID2ASC_ALWAYS_INLINE static bool any(__m256i lanes) { return _mm256_testz_si256(lanes, lanes) == 0; }

  GRID2ASC_ALWAYS_INLINE static __m256i and_bits(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i or_bits(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i xor_bits(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i and_not(__m256i a, __m256i b) { return _mm256_andnot_si256(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i sub16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i add32(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i sub32(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i greater16(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i greater32(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i equal16(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i multiply_high16(__m256i a, __m256i b) {
    return _mm256_mulhi_epu16(a, b);
  }
  GRID2ASC_ALWAYS_INLINE static __m256i multiply_low16(__m256i a, __m256i b) {
    return _mm256_mullo_epi16(a, b);
  }
  GRID2ASC_ALWAYS_INLINE static __m256i multiply_add16(__m256i a, __m256i b) {
    return _mm256_madd_epi16(a, b);
  }
  GRID2ASC_ALWAYS_INLINE static __m256i pack32(__m256i a, __m256i b) { return _mm256_packs_epi32(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i interleave_low16(__m256i a, __m256i b) {
    return _mm256_unpacklo_epi16(a, b);
  }
  GRID2ASC_ALWAYS_INLINE static __m256i interleave_high16(__m256i a, __m256i b) {
    return _mm256_unpackhi_epi16(a, b);
  }
  GRID2ASC_ALWAYS_INLINE static __m256i interleave_low32(__m256i a, __m256i b) {
    return _mm256_unpacklo_epi32(a, b);
  }
  GRID2ASC_ALWAYS_INLINE static __m256i interleave_high32(__m256i a, __m256i b) {
    return _mm256_unpackhi_epi32(a, b);
  }
  GRID2ASC_ALWAYS_INLINE static __m256i average16(__m256i a, __m256i b) { return _mm256_avg_epu16(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i min8(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
  GRID2ASC_ALWAYS_INLINE static __m256i shift_left16(__m256i a, int count) {
    return _mm256_slli_epi16(a, count);
  }
  GRID2ASC_ALWAYS_INLINE static __m256i shift_right16(__m256i a, int count) {
    return _mm256_srli_epi16(a, count);
  }
  GRID2ASC_ALWAYS_INLINE static __m256i shift_left32(__m256i a, int count) {
    return _mm256_slli_epi32(a, count);
  }
  GRID2ASC_ALWAYS_INLINE static __m256i shift_right32(__m256i a, int count) {
    return _mm256_srli_epi32(a, count);
  }
  template <int CHOICE>
  GRID2ASC_ALWAYS_INLINE static __m256i pick_words(__m256i low, __m256i high) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(low), _mm256_castsi256_ps(high), CHOICE));
  }

  // h = trunc(|v|) and f = |v| - h from the magnitudes' bit patterns.
  GRID2ASC_ALWAYS_INLINE static WholeAndFraction whole_and_fraction(__m256i magnitude_bits) {
    const __m256 magnitude = _mm256_castsi256_ps(magnitude_bits);
    const __m256i whole = _mm256_cvttps_epi32(magnitude);
    return {whole, _mm256_sub_ps(magnitude, _mm256_cvtepi32_ps(whole))};
  }
  // trunc(f x by) in each lane, the product in doubles, four at a time.
  GRID2ASC_ALWAYS_INLINE static __m256i truncated_product(__m256 fraction, double by) {
    const __m256d factor = _mm256_set1_pd(by);
    return _mm256_setr_m128i(
        _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(fraction)), factor)),
        _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(fraction, 1)), factor)));
  }
};

using Method = whole_and_fraction::Method<Avx2Lanes>;
using Four = Method::Four;  // the steps of eight values, in 32-bit lanes
using whole_and_fraction::S;

// Sixteen fields from two sets of eight values: fields[i] holds, in its
// halves' first twelve bytes, those of values i and i + 4 of set `a` for
// i below 4, and of values i - 4 and i of set `b` from 4 on.
GRID2ASC_ALWAYS_INLINE void sixteen_fields(const Four& a, const Four& b, __m256i (&fields)[8]) {
  Method::eight_fields(a, b, fields);
}

// Field `value` (0 to 15) of sixteen_fields.
GRID2ASC_ALWAYS_INLINE __m128i field_of(const __m256i (&fields)[8], std::size_t value) {
  const __m256i pair = fields[4 * (value / 8) + value % 4];
  if (value % 8 < 4) return _mm256_castsi256_si128(pair);
  return _mm256_extracti128_si256(pair, 1);
}

// -1 in the lanes of the values whose field leaves the path.
GRID2ASC_ALWAYS_INLINE __m256i leaving(__m256i bits) {
  return _mm256_cmpgt_epi32(_mm256_and_si256(bits, Avx2Lanes::words(FLOAT_MAGNITUDE_MASK)),
                            Avx2Lanes::words(S::TOO_WIDE_FROM[1] - 1));
}

GRID2ASC_ALWAYS_INLINE __m256i eight_values(const float* values) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
}

// Four, five or six fields side by side.
bool some_fields(const float* values, std::size_t count, char* out) {
  __m128i rest = _mm_setzero_si128();  // the values after the first four, zeros after them
  if (count == 6) {
    rest = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + 4));
  } else if (count == 5) {
    rest = _mm_cvtsi32_si128(std::bit_cast<std::int32_t>(values[4]));
  }
  const __m256i bits = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values)), rest);
  if (Avx2Lanes::any(leaving(bits))) return false;
  __m256i fields[8];
  sixteen_fields(Method::split_four(bits), Method::split_four(_mm256_setzero_si256()), fields);
  for (std::size_t i = 0; i + 1 < count; ++i) store_field(field_of(fields, i), out + WIDTH * i);
  store_last_field(field_of(fields, count - 1), out + WIDTH * (count - 1));
  return true;
}

bool line(std::span<const float> values, char* out) {
  return values.size() >= 4 && values.size() <= GROUP && some_fields(values.data(), values.size(), out);
}

// The fields of values FIRST to FIRST + 15 of a set of lines at `out`,
// those of FIELDS values in all, lines `line_size` apart; `last` where
// nothing may follow them.
template <std::size_t FIRST, std::size_t FIELDS, std::size_t... I>
GRID2ASC_ALWAYS_INLINE void put_sixteen(const __m256i (&fields)[8], char* out, std::size_t line_size,
                                        bool last, std::index_sequence<I...>) {
  const auto put = [&](auto i) {
    constexpr std::size_t FIELD = FIRST + decltype(i)::value;
    if constexpr (FIELD < FIELDS) {
      char* const place = out + line_size * (FIELD / LINE_FIELDS) + WIDTH * (FIELD % LINE_FIELDS);
      if (FIELD + 1 == FIELDS && last) {
        store_last_field(field_of(fields, decltype(i)::value), place);
      } else {
        store_field(field_of(fields, decltype(i)::value), place);
      }
    }
  };
  (put(std::integral_constant<std::size_t, I>{}), ...);
}

// Lines LINES at a time (4 or 8): their values in sets of eight, sixteen
// at a time (the last set of four lines with a set of zeros). False,
// having written nothing, where one of the values leaves.
template <std::size_t LINES, std::size_t... PAIR>
GRID2ASC_ALWAYS_INLINE bool some_lines(const float* values, std::size_t line_size, bool last, char* out,
                                       std::index_sequence<PAIR...>) {
  constexpr std::size_t FIELDS = LINES * LINE_FIELDS;
  constexpr std::size_t SETS = FIELDS / 8;
  __m256i bits[SETS + 1];
  __m256i leaving_lanes = _mm256_setzero_si256();
  for (std::size_t set = 0; set < SETS; ++set) {
    bits[set] = eight_values(values + 8 * set);
    leaving_lanes = _mm256_or_si256(leaving_lanes, leaving(bits[set]));
  }
  if (Avx2Lanes::any(leaving_lanes)) return false;
  bits[SETS] = _mm256_setzero_si256();
  const auto put_pair = [&](auto pair) {
    constexpr std::size_t SET = 2 * decltype(pair)::value;
    __m256i fields[8];
    sixteen_fields(Method::split_four(bits[SET]), Method::split_four(bits[SET + 1]), fields);
    put_sixteen<8 * SET, FIELDS>(fields, out, line_size, last, std::make_index_sequence<16>());
  };
  (put_pair(std::integral_constant<std::size_t, PAIR>{}), ...);
  return true;
}

template <std::size_t LINES>
GRID2ASC_ALWAYS_INLINE bool some_lines(const float* values, std::size_t line_size, bool last, char* out) {
  constexpr std::size_t SETS = LINES * LINE_FIELDS / 8;
  return some_lines<LINES>(values, line_size, last, out, std::make_index_sequence<(SETS + 1) / 2>());
}

// Lines eight at a time, then four, then one at a time, each set of lines
// up to the first with a value that leaves.
std::size_t lines(std::span<const float> values, std::size_t gap, char* out) {
  const std::size_t count = values.size() / LINE_FIELDS;
  const std::size_t line_size = WIDTH * LINE_FIELDS + gap;
  std::size_t done = 0;
  while (done + 8 <= count && some_lines<8>(values.data() + LINE_FIELDS * done, line_size, done + 8 == count,
                                            out + line_size * done)) {
    done += 8;
  }
  while (done + 4 <= count && some_lines<4>(values.data() + LINE_FIELDS * done, line_size, done + 4 == count,
                                            out + line_size * done)) {
    done += 4;
  }
  for (; done < count; ++done) {
    if (!some_fields(values.data() + LINE_FIELDS * done, LINE_FIELDS, out + line_size * done)) break;
  }
  return done;
}

constexpr VectorKernel AVX2{"AVX2", line, lines};

}  // namespace

}  // namespace grid2asc::fields::row_fields

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace grid2asc::fields::row_fields {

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
