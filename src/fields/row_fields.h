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

// A vector kernel, for values whose fields are neither too wide nor of a
// value that is not finite: the others leave it.
struct VectorKernel {
  std::string_view name;
  // The fields of four to six `values` into out[0] to
  // out[12 x values.size() - 1]. False, having written nothing, where one
  // of them leaves, or for another count.
  bool (*line)(std::span<const float> values, char* out);
  // The whole lines of six fields of `values`, `gap` bytes between each
  // line and the next: field i of line n into out[(72 + gap) n + 12 i].
  // Returns how many it wrote: all of them, or those before the first line
  // that holds a value that leaves. The gaps hold nothing of use, and
  // nothing past the end of the first line not written is touched.
  std::size_t (*lines)(std::span<const float> values, std::size_t gap, char* out);
};

// The vector kernels of this build that this processor runs, the one the
// fields are formatted with first. Empty where there is none.
std::span<const VectorKernel> vector_kernels();

// As the `lines` of the first of vector_kernels(); 0 where there is none.
std::size_t format_lines(std::span<const float> values, std::size_t gap, char* out);

}  // namespace row_fields

}  // namespace grid2asc::fields
