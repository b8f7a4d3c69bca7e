// The wildcards of a FILE argument, expanded by the program itself where
// the system's shells leave them as typed (cmd.exe and PowerShell on
// Windows), as Windows programs expand them: '*' any run of characters, '?'
// any one, in the last part of the name only, letter case folded as the
// system folds it, "*.*" every name. The names found come in sorted order;
// a pattern that matches nothing stays as given, and fails as the missing
// file it then is. Elsewhere the shell has expanded them already, and a '*'
// that reaches the program is part of a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::batch {

// Whether `name` (UTF-8, as names are held) matches `pattern`: '*' any run
// of characters, '?' any one character, every other one itself.
bool wildcard_matches(std::string_view pattern, std::string_view name);

std::vector<std::string> expand_wildcards(platform::Platform& system, const std::vector<std::string>& files);

// Whether `file` is a pattern the program expands, left as given since no
// name matches it: no file can be of that name (Windows names hold no '*'
// or '?'), and it fails as a file that is not there.
bool is_unmatched_pattern(const platform::Platform& system, std::string_view file);

}  // namespace grid2asc::batch
