#include "fields/row_fields.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "fields/fixed_field.h"
#include "fields/float_bits.h"
#include "fields/padding.h"
#include "fields/row_kernel.h"
#include "fields/row_vector_kernels.h"

namespace grid2asc::fields {

namespace row_kernel {

template <int DECIMALS>
void format_large(std::uint32_t bits, char* out) {
  if (bits < Setting<DECIMALS>::TOO_WIDE_FROM[0]) {  // positive, and not too wide
    compose<DECIMALS>(bits, out);
  } else if (const DecodedFloat value(bits); value.special()) {
    write_padded(special_field_text(value), WIDTH, SPECIAL_PADDING, out);
  } else {  // finite, from TOO_WIDE_FROM[sign] on
    write_too_wide(WIDTH, out);
  }
}
template void format_large<ROW_DECIMALS>(std::uint32_t bits, char* out);
template void format_large<HEADER_DECIMALS>(std::uint32_t bits, char* out);

}  // namespace row_kernel

namespace row_fields {
namespace {

// The vector kernels this processor runs, the one chosen first: the widest.
struct KernelList {
  std::array<VectorKernel, 3> kernels{};
  std::size_t count = 0;
};

KernelList kernels_here() {
  KernelList list;
  for (const VectorKernel* kernel : {avx2_kernel(), sse2_kernel(), neon_kernel()}) {
    if (kernel != nullptr) list.kernels[list.count++] = *kernel;
  }
  return list;
}

const KernelList& kernels() {
  static const KernelList list = kernels_here();
  return list;
}

// Null until the program's start has set it, and so the scalar path for
// whatever runs before.
const VectorKernel* const CHOSEN = kernels().count != 0 ? &kernels().kernels[0] : nullptr;

}  // namespace

std::span<const VectorKernel> vector_kernels() { return {kernels().kernels.data(), kernels().count}; }

std::size_t format_lines(std::span<const float> values, std::size_t gap, char* out) {
  return CHOSEN != nullptr ? CHOSEN->lines(values, gap, out) : 0;
}

}  // namespace row_fields

void format_row_fields(std::span<const float> values, char* out) {
  if (row_fields::CHOSEN != nullptr && row_fields::CHOSEN->line(values, out)) return;
  row_kernel::format_side_by_side<row_kernel::ROW_DECIMALS>(values, out);
}

}  // namespace grid2asc::fields
