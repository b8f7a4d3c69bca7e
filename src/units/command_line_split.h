// Splitting a command line delivered as one text into its arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grid2asc::units {

// The words of `text`, which holds the arguments after the program name.
std::vector<std::string> split_command_line(std::string_view text);

}  // namespace grid2asc::units
