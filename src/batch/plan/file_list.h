// --files-from FILE: the names a list file holds, one a line or, with -0,
// each ended by a NUL byte as `find -print0` writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::batch {

// The name that stands for standard input.
inline constexpr std::string_view STANDARD_INPUT_NAME = "-";

struct FileList {
  std::vector<std::string> names;
  std::string error;  // why the list could not be read, naming it; empty when read
};

// The names in a list's text. One a line: each line as it stands, blanks
// kept, a CR before its LF taken as part of its end; the last line needs
// no end. With `null_separated`, each name ends with a NUL byte and may
// hold any other byte, line ends too. Empty names are passed over.
std::vector<std::string> split_file_list(std::string_view text, bool null_separated);

// Reads the list `name` ("-": standard input) and splits it.
FileList read_file_list(platform::Platform& system, const std::string& name, bool null_separated);

}  // namespace grid2asc::batch
