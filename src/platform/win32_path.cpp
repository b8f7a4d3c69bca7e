#include "platform/win32_path.h"

#include <cstddef>
#include <vector>

namespace grid2asc::platform {
namespace {

constexpr std::wstring_view VERBATIM_PREFIX = L"\\\\?\\";
constexpr std::wstring_view OBJECT_PREFIX = L"\\??\\";
constexpr wchar_t SEPARATOR = L'\\';

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "C:" at the start.
bool has_drive(std::wstring_view text) {
  return text.size() >= 2 && is_drive_letter(text[0]) && text[1] == L':';
}

// "C:\" or "C:/" at the start.
bool has_drive_root(std::wstring_view text) {
  return has_drive(text) && text.size() >= 3 && is_separator(text[2]);
}

// "UNC\" at the start, in any letter case.
bool has_unc(std::wstring_view text) {
  if (text.size() < 4 || !is_separator(text[3])) return false;
  const auto upper = [](wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  };
  return upper(text[0]) == L'U' && upper(text[1]) == L'N' && upper(text[2]) == L'C';
}

// The drive or share a full path begins with: its verbatim spelling, and how
// many characters of the path it takes.
struct Root {
  std::wstring verbatim;
  std::size_t length = 0;
};

// `full` is "C:\..." or "\\server\share\...".
std::optional<Root> root_of(std::wstring_view full) {
  if (has_drive(full)) return Root{std::wstring(VERBATIM_PREFIX).append(full.substr(0, 2)), 2};
  if (full.size() < 3 || !is_separator(full[0]) || !is_separator(full[1])) return std::nullopt;
  std::size_t at = 2;
  const auto part = [&]() {
    const std::size_t start = at;
    while (at < full.size() && !is_separator(full[at])) ++at;
    return full.substr(start, at - start);
  };
  const std::wstring_view server = part();
  while (at < full.size() && is_separator(full[at])) ++at;
  const std::wstring_view share = part();
  if (server.empty() || share.empty()) return std::nullopt;
  std::wstring verbatim(VERBATIM_PREFIX);
  verbatim.append(L"UNC\\").append(server).append(1, SEPARATOR).append(share);
  return Root{std::move(verbatim), at};
}

// A folder as the system may report it, verbatim or not, in its plain form.
std::wstring plain_form(std::wstring_view folder) {
  if (folder.starts_with(VERBATIM_PREFIX)) {
    const std::wstring_view rest = folder.substr(VERBATIM_PREFIX.size());
    if (has_drive(rest)) return std::wstring(rest);
    if (has_unc(rest)) return std::wstring(L"\\\\").append(rest.substr(4));
  }
  return std::wstring(folder);
}

// One part of the path as the system trims it: the last part loses its
// trailing dots and blanks, any other part a single trailing dot.
std::wstring_view trimmed(std::wstring_view part, bool last) {
  if (last) {
    while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.remove_suffix(1);
  } else if (part.size() >= 2 && part.back() == L'.' && part[part.size() - 2] != L'.') {
    part.remove_suffix(1);
  }
  return part;
}

// The verbatim path of a full path in its plain form.
std::optional<std::wstring> verbatim_of_full(std::wstring_view full) {
  std::optional<Root> root = root_of(full);
  if (!root) return std::nullopt;
  const std::wstring_view rest = full.substr(root->length);

  std::vector<std::wstring_view> parts;
  std::size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && is_separator(rest[at])) ++at;
    const std::size_t start = at;
    while (at < rest.size() && !is_separator(rest[at])) ++at;
    const std::wstring_view part = rest.substr(start, at - start);
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  const bool ends_in_separator = !rest.empty() && is_separator(rest.back());

  std::wstring path = std::move(root->verbatim);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::wstring_view part = trimmed(parts[i], i + 1 == parts.size() && !ends_in_separator);
    if (part.empty()) continue;
    path.append(1, SEPARATOR).append(part);
  }
  if (ends_in_separator || parts.empty()) path.append(1, SEPARATOR);
  return path;
}

}  // namespace

std::optional<std::wstring> verbatim_path(std::wstring_view name, std::wstring_view current_folder,
                                          DriveFolder drive_folder) {
  if (name.empty()) return std::nullopt;

  // Already verbatim: taken as it stands, when it names a drive or a share.
  if (name.starts_with(VERBATIM_PREFIX) || name.starts_with(OBJECT_PREFIX)) {
    const std::wstring_view rest = name.substr(VERBATIM_PREFIX.size());
    if ((has_drive(rest) && rest.size() >= 3 && rest[2] == SEPARATOR) ||
        (has_unc(rest) && rest[3] == SEPARATOR)) {
      return std::wstring(VERBATIM_PREFIX).append(rest);
    }
    return std::nullopt;
  }

  std::wstring full;
  if (name.size() >= 2 && is_separator(name[0]) && is_separator(name[1])) {
    if (name.size() >= 3 && (name[2] == L'.' || name[2] == L'?') &&
        (name.size() == 3 || is_separator(name[3]))) {
      // The device space: only a drive or a share in it is a file's name.
      const std::wstring_view rest = name.size() > 4 ? name.substr(4) : std::wstring_view{};
      if (has_drive_root(rest)) {
        full = rest;
      } else if (has_unc(rest)) {
        full = std::wstring(L"\\\\").append(rest.substr(4));
      } else {
        return std::nullopt;
      }
    } else {
      full = name;  // \\server\share\...
    }
  } else if (has_drive(name)) {
    if (has_drive_root(name)) {
      full = name;
    } else {
      const std::wstring folder = plain_form(drive_folder ? drive_folder(name[0]) : std::wstring());
      if (!has_drive(folder) && !root_of(folder)) return std::nullopt;
      full = folder;
      full.append(1, SEPARATOR).append(name.substr(2));
    }
  } else {
    const std::wstring folder = plain_form(current_folder);
    const std::optional<Root> root = root_of(folder);
    if (!root) return std::nullopt;
    if (is_separator(name[0])) {
      full = folder.substr(0, root->length);
      full.append(name);
    } else {
      full = folder;
      full.append(1, SEPARATOR).append(name);
    }
  }
  return verbatim_of_full(full);
}

}  // namespace grid2asc::platform
