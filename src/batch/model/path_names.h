// Names of files and folders taken apart and put together as text, without
// asking the system anything: the platform is then handed the name made.
// A name keeps the bytes it came in; only separators are looked at: '/'
// everywhere, and on Windows '\' too and a drive ("C:") before the first.
#pragma once

#include <string>
#include <string_view>

namespace grid2asc::batch {

bool is_path_separator(char c);

// The last part of a name, after its last separator ("a/b.94" gives "b.94";
// "a/" gives "").
std::string_view file_name_of(std::string_view path);

// Everything before the last part, without the separator between them
// ("a/b.94" gives "a", "b.94" gives "", "/b.94" gives "/", "C:b.94" gives
// "C:" on Windows).
std::string_view folder_of(std::string_view path);

// `name` in `folder`: "" stands for the current folder. Joined by "/", or
// on Windows by "\\" where the folder's name holds one ("C:\\grids").
std::string join_path(std::string_view folder, std::string_view name);

// The folder to hand the system for "the folder of `path`": "." for a name
// without a folder.
std::string folder_to_open(std::string_view path);

// "trusted" and "a/b.asc" give "trusted/a/b.asc"; an empty relative name
// gives the folder itself.
std::string name_in_folder(const std::string& folder, const std::string& relative);

// The report's name that stands for standard output.
inline constexpr std::string_view STANDARD_OUTPUT_NAME = "-";

}  // namespace grid2asc::batch
