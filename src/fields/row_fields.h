// The fields of a row line side by side: width 12 with 6 decimals, as
// format_fixed_field gives them one at a time. A line of four to six
// values at once with the AVX2 instructions where the processor has them
// (x86-64), the scalar row kernel (row_kernel.h) otherwise.
#pragma once

#include <cstddef>
#include <span>

namespace grid2asc::fields {

// One field for each of `values`, in order, into out[0] to
// out[12 x values.size() - 1].
void format_row_fields(std::span<const float> values, char* out);

namespace row_fields {

// The fields of a line that the kernels take at once.
inline constexpr std::size_t LINE_FIELDS = 6;

// Whether format_row_fields takes six values at once with AVX2 here.
bool avx2_in_use();

// The fields of four to six `values` into out[0] to
// out[12 x values.size() - 1] with AVX2; false, having written nothing,
// for another count, when one of the values is too wide for its field or
// not finite, or when the processor has no AVX2.
bool format_avx2(std::span<const float> values, char* out);

// Two lines of six fields with AVX2: values[0] to values[5] into out[0] to
// out[71], values[6] to values[11] into out[72 + gap] to out[143 + gap].
// The `gap` bytes between the lines are left for their line end and hold
// nothing of use. False, having written nothing, as for format_avx2.
bool format_two_lines_avx2(std::span<const float, 2 * LINE_FIELDS> values, std::size_t gap, char* out);

}  // namespace row_fields

}  // namespace grid2asc::fields
