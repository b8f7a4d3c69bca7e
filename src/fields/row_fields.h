// The fields of a row line side by side: width 12 with 6 decimals, as
// format_fixed_field gives them one at a time. A line of four to six values
// at once with a vector kernel where the build has one that the processor
// runs: AVX2 where the x86-64 processor has it, SSE2 on every other x86-64
// processor, NEON on every 64-bit ARM one. The scalar row kernel
// (row_kernel.h) otherwise, and for every value that leaves the kernels.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace grid2asc::fields {

// One field for each of `values`, in order, into out[0] to
// out[12 x values.size() - 1].
void format_row_fields(std::span<const float> values, char* out);

namespace row_fields {

// The fields of a line that the kernels take at once.
inline constexpr std::size_t LINE_FIELDS = 6;

// A vector kernel. Each function returns false, having written nothing,
// when one of the values is too wide for its field or not finite.
struct VectorKernel {
  std::string_view name;
  // The fields of four to six `values` into out[0] to
  // out[12 x values.size() - 1]; false for another count too.
  bool (*line)(std::span<const float> values, char* out);
  // Two lines of six fields: values[0] to values[5] into out[0] to out[71],
  // values[6] to values[11] into out[72 + gap] to out[143 + gap]. The `gap`
  // bytes between the lines are left for their line end and hold nothing
  // of use.
  bool (*two_lines)(std::span<const float, 2 * LINE_FIELDS> values, std::size_t gap, char* out);
};

// The vector kernels of this build that this processor runs, the one the
// fields are formatted with first. Empty where there is none.
std::span<const VectorKernel> vector_kernels();

// As the `two_lines` of the first of vector_kernels(); false where there
// is none.
bool format_two_lines(std::span<const float, 2 * LINE_FIELDS> values, std::size_t gap, char* out);

}  // namespace row_fields

}  // namespace grid2asc::fields
