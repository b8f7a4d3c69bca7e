#include "batch/plan/kept_names.h"

#include "batch/model/path_names.h"

namespace grid2asc::batch {

std::string_view unkept_part(const platform::Platform& system, std::string_view name) {
  if (!system.drops_trailing_dots_and_blanks()) return {};
  if (name.starts_with("\\\\?\\") || name.starts_with("\\??\\")) return {};
  std::size_t at = 0;
  while (at < name.size()) {
    std::size_t end = at;
    while (end < name.size() && !is_path_separator(name[end])) ++end;
    const std::string_view part = name.substr(at, end - at);
    if (!part.empty() && part != "." && part != ".." && (part.back() == '.' || part.back() == ' ')) return part;
    at = end + 1;
  }
  return {};
}

}  // namespace grid2asc::batch
