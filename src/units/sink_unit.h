// A formatted unit whose records reach a sink in memory, connected without
// an open: no file, no system call, only the unit's record and buffer. Its
// write statements are those of any formatted file, byte for byte; where a
// file's full buffer is written to the system, this one's is handed to the
// sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "units/buffer_sink.h"

namespace grid2asc::units {

struct Runtime;

// Connects `unit`, named `name`, with a buffer of `buffer_size` bytes.
// Raises the no-memory failure when its record or buffer cannot be had.
void connect_to_sink(Runtime& runtime, std::int16_t unit, std::string_view name, std::size_t buffer_size,
                     BufferSink& sink);

}  // namespace grid2asc::units
