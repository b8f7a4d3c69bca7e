// What an input must be: a regular file. A FIFO, a socket or a device would
// have the run wait on it or read it without end, and a folder holds no
// grid; each is refused with the same words whether the plan saw it by its
// name or the run found it on the handle it opened.
#pragma once

#include <string>

#include "platform/platform.h"

namespace grid2asc::batch {

// Whether an opened handle of `kind` is refused as an input: a folder, a
// FIFO, a socket or a device (other, where the system does not tell what
// it opened, is left to the run).
bool refused_input_kind(platform::FileKind kind);

// The line that refuses `file` for being of `kind`, not a regular file.
std::string input_kind_refusal(const std::string& file, platform::FileKind kind);

}  // namespace grid2asc::batch
