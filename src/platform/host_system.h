// What differs between the systems the program runs on, beyond what the
// standard library hides: one small file per system carries it.
#pragma once

namespace grid2asc::platform {

// The width of the terminal on standard error, in columns; 0 when unknown.
int error_terminal_columns();

}  // namespace grid2asc::platform
