#include "batch/model/path_names.h"

namespace grid2asc::batch {
namespace {

#if defined(_WIN32)
constexpr bool WINDOWS_NAMES = true;
#else
constexpr bool WINDOWS_NAMES = false;
#endif

// Where the name's parts begin: after a drive ("C:") on Windows.
std::size_t root_length(std::string_view path) {
  if (WINDOWS_NAMES && path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return 2;
  }
  return 0;
}

std::size_t last_separator(std::string_view path) {
  for (std::size_t i = path.size(); i > root_length(path); --i) {
    if (is_path_separator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

bool is_path_separator(char c) { return c == '/' || (WINDOWS_NAMES && c == '\\'); }

std::string_view file_name_of(std::string_view path) {
  const std::size_t at = last_separator(path);
  if (at != std::string_view::npos) return path.substr(at + 1);
  return path.substr(root_length(path));
}

std::string_view folder_of(std::string_view path) {
  const std::size_t at = last_separator(path);
  if (at == std::string_view::npos) return path.substr(0, root_length(path));
  // The separators before the last part go with it, but a root's own
  // ("/", "C:\") stays.
  std::size_t end = at;
  while (end > root_length(path) && is_path_separator(path[end - 1])) --end;
  if (end == root_length(path)) return path.substr(0, end + 1);
  return path.substr(0, end);
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // The separator the folder's name is written with: a Windows name
  // spelled with backslashes goes on with one.
  const bool backslashes = WINDOWS_NAMES && folder.find('\\') != std::string_view::npos;
  if (!path.empty() && !is_path_separator(path.back()) && path.size() != root_length(path))
    path += backslashes ? '\\' : '/';
  path += name;
  return path;
}

std::string folder_to_open(std::string_view path) {
  const std::string_view folder = folder_of(path);
  if (folder.empty()) return ".";
  return std::string(folder);
}

std::string name_in_folder(const std::string& folder, const std::string& relative) {
  if (relative.empty()) return folder;
  return join_path(folder, relative);
}

}  // namespace grid2asc::batch
