// Handing a file unit's buffered output to the system.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace grid2asc::units {

struct Runtime;
struct UnitRecord;

// Writes the bytes in the unit's buffer to its file. The buffer is marked
// empty first: when the write fails, its bytes are gone.
void write_out_buffer(Runtime& runtime, UnitRecord& unit);

// Writes all `size` bytes, retrying after a short write; a write that
// stores nothing raises the failure that fits its cause.
void write_all(Runtime& runtime, platform::Handle handle, const unsigned char* data, std::size_t size);

}  // namespace grid2asc::units
