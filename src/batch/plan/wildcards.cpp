#include "batch/plan/wildcards.h"

#include <algorithm>
#include <utility>

#include "batch/model/path_names.h"

namespace grid2asc::batch {
namespace {

// The bytes of the character at the start of `text`: a UTF-8 sequence, or
// one byte of what is no text.
std::size_t character_length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

}  // namespace

bool wildcard_matches(std::string_view pattern, std::string_view name) {
  // The last '*' seen, and the place in the name it has taken up to: on a
  // mismatch, it takes one character more.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_name = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += character_length(name.substr(n));
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star;
      star_name += character_length(name.substr(star_name));
      n = star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool is_unmatched_pattern(const platform::Platform& system, std::string_view file) {
  return system.expands_wildcards() && has_wildcard(file_name_of(file));
}

std::vector<std::string> expand_wildcards(platform::Platform& system, const std::vector<std::string>& files) {
  if (!system.expands_wildcards()) return files;
  std::vector<std::string> expanded;
  expanded.reserve(files.size());
  for (const std::string& file : files) {
    const std::string_view last = file_name_of(file);
    if (!has_wildcard(last) || has_wildcard(folder_of(file))) {
      expanded.push_back(file);
      continue;
    }
    const std::string pattern = system.folded_name(last == "*.*" ? std::string_view("*") : last);
    const platform::FolderListing listing = system.list_folder(folder_to_open(file).c_str());
    // By the folded name, as the system sorts a folder's names; those that
    // differ in letter case alone by their bytes.
    std::vector<std::pair<std::string, std::string>> found;
    if (listing.error == platform::SysError::none) {
      for (const std::string& name : listing.names) {
        std::string key = system.folded_name(name);
        if (wildcard_matches(pattern, key)) found.emplace_back(std::move(key), name);
      }
    }
    if (found.empty()) {
      expanded.push_back(file);
      continue;
    }
    std::sort(found.begin(), found.end());
    // The folder as typed, its separator too ("data\", "C:", "/").
    const std::string_view folder = std::string_view(file).substr(0, file.size() - last.size());
    for (const auto& [key, name] : found) expanded.push_back(std::string(folder) + name);
  }
  return expanded;
}

}  // namespace grid2asc::batch
