// Where the arguments begin in a Win32 command line.
#pragma once

#include <cstddef>
#include <string_view>

namespace grid2asc::platform {

// The part of a command line after the program name, skipped by the C
// runtime's rule for the program name: it ends at the first blank or tab
// outside double quotes, and a double quote anywhere in it starts or ends a
// quoted stretch ("C:\my tools"\grid2asc.exe is one name). Backslashes have
// no meaning there. Nothing after the name is removed: the separator that
// ended it is left to the splitting of the arguments.
template <class Char>
std::basic_string_view<Char> text_after_program_name(std::basic_string_view<Char> command_line) {
  bool quoted = false;
  std::size_t at = 0;
  for (; at < command_line.size(); ++at) {
    const Char c = command_line[at];
    if (c == Char('"')) {
      quoted = !quoted;
    } else if (!quoted && (c == Char(' ') || c == Char('\t'))) {
      break;
    }
  }
  return command_line.substr(at);
}

inline std::string_view text_after_program_name(const char* command_line) {
  return text_after_program_name(std::string_view(command_line));
}

}  // namespace grid2asc::platform
