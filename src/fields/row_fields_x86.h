// What the x86-64 kernels (AVX2 and SSE2) share beside their method
// (row_fields_whole_and_fraction.h): storing the fields.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fields/always_inline.h"

namespace grid2asc::fields::row_fields {

// A field, the first twelve bytes of `field`, at `out`: sixteen bytes
// stored, the last four of no use (the next field, or the gap before it,
// takes their place).
GRID2ASC_ALWAYS_INLINE void store_field(__m128i field, char* out) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), field);
}

// The same where nothing may follow the field: eight bytes and four.
GRID2ASC_ALWAYS_INLINE void store_last_field(__m128i field, char* out) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), field);
  const auto last_four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(field, field)));
  std::memcpy(out + 8, &last_four, 4);
}

// Stores fields in order, field i at out + at[i], the last one of `count`
// as store_last_field.
template <std::size_t COUNT>
GRID2ASC_ALWAYS_INLINE void store_fields(const __m128i (&fields)[COUNT], const std::size_t (&at)[COUNT],
                                         std::size_t count, char* out) {
  for (std::size_t i = 0; i + 1 < count; ++i) store_field(fields[i], out + at[i]);
  store_last_field(fields[count - 1], out + at[count - 1]);
}

}  // namespace grid2asc::fields::row_fields
