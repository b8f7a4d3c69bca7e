// The vector kernels of the row fields (row_fields.h), one file each. Each
// gives null where the build does not hold its kernel or the processor
// does not run it. All of them follow the method of the row kernel
// (row_kernel.h) and take its tables and constants.
#pragma once

#include "fields/row_fields.h"

namespace grid2asc::fields::row_fields {

const VectorKernel* avx2_kernel();
const VectorKernel* sse2_kernel();
const VectorKernel* neon_kernel();

}  // namespace grid2asc::fields::row_fields
