// What an open does with a blank file name: take the next command-line
// argument, or ask on the console until a name is typed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace grid2asc::units {

struct Runtime;

// The most characters taken from a command-line argument.
inline constexpr std::size_t ARGUMENT_NAME_LIMIT = 80;
// The most bytes read for the reply to the file-name prompt.
inline constexpr std::size_t REPLY_READ_SIZE = 81;

// Leaves a non-empty, blank-trimmed name in the runtime's `open_name`.
void blank_name_fallback(Runtime& runtime, std::int16_t unit);

}  // namespace grid2asc::units
