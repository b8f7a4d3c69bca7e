// What the x86-64 kernels (AVX2 and SSE2) share beside their method
// (row_fields_whole_and_fraction.h): storing the fields.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fields/always_inline.h"

namespace grid2asc::fields::row_fields {

// Stores fields in order, field i at out + at[i], each the first twelve of
// sixteen bytes: the four of no use are overwritten by the next field (or
// left in the gap before it), the last field is stored as eight bytes and
// four.
template <std::size_t COUNT>
GRID2ASC_ALWAYS_INLINE void store_fields(const __m128i (&fields)[COUNT], const std::size_t (&at)[COUNT],
                                         std::size_t count, char* out) {
  for (std::size_t i = 0; i + 1 < count; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at[i]), fields[i]);
  const __m128i last = fields[count - 1];
  char* const last_out = out + at[count - 1];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(last_out), last);
  const auto last_four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(last, last)));
  std::memcpy(last_out + 8, &last_four, 4);
}

}  // namespace grid2asc::fields::row_fields
