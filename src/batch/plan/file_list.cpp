#include "batch/plan/file_list.h"

#include <optional>

#include "platform/win32_utf8.h"

namespace grid2asc::batch {
namespace {

constexpr std::size_t CHUNK_SIZE = 65536;

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";
constexpr std::string_view UTF16_LE_MARK = "\xFF\xFE";
constexpr std::string_view UTF16_BE_MARK = "\xFE\xFF";

// The UTF-8 of UTF-16 text (after its mark), held as names are held: a
// lone half of a surrogate pair as the system's names keep it.
std::string utf8_of_utf16(std::string_view bytes, bool big_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    units += static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  }
  return platform::utf8_of_wide(std::u16string_view(units));
}

// Whether NUL bytes stand at nearly every other place of the list's start,
// as in UTF-16 text of Latin letters.
bool looks_like_utf16(std::string_view bytes) {
  const std::string_view start = bytes.substr(0, 256);
  if (start.size() < 4) return false;
  std::size_t nul_at[2] = {0, 0};
  for (std::size_t at = 0; at < start.size(); ++at) {
    if (start[at] == '\0') ++nul_at[at % 2];
  }
  const std::size_t places = start.size() / 2;
  return nul_at[0] * 4 >= places * 3 || nul_at[1] * 4 >= places * 3;
}

}  // namespace

DecodedList decode_file_list(platform::Platform& system, std::string text) {
  DecodedList list;
  if (text.starts_with(UTF8_MARK)) {
    list.encoding = ListEncoding::utf8_with_mark;
    list.text = text.substr(UTF8_MARK.size());
  } else if (text.starts_with(UTF16_LE_MARK) || text.starts_with(UTF16_BE_MARK)) {
    const bool big_endian = text.starts_with(UTF16_BE_MARK);
    list.encoding = big_endian ? ListEncoding::utf16_be : ListEncoding::utf16_le;
    if (text.size() % 2 != 0) {
      list.error = "the list is UTF-16, but ends inside a character";
      return list;
    }
    list.text = utf8_of_utf16(std::string_view(text).substr(2), big_endian);
  } else if (platform::wide_of_utf8<char16_t>(text)) {
    list.encoding = ListEncoding::utf8;
    list.text = std::move(text);
  } else if (std::optional<std::string> decoded = system.name_of_console_page_bytes(text)) {
    list.encoding = ListEncoding::console_code_page;
    list.text = std::move(*decoded);
  } else {
    // Names are bytes here (POSIX): taken as they are.
    list.encoding = ListEncoding::bytes;
    list.text = std::move(text);
  }
  return list;
}

std::vector<std::string> split_file_list(std::string_view text, bool null_separated) {
  const char separator = null_separated ? '\0' : '\n';
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view name = text.substr(start, end - start);
    if (!null_separated && end < text.size() && name.ends_with('\r')) name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

FileList read_file_list(platform::Platform& system, const std::string& name, bool null_separated) {
  FileList list;
  const bool standard_input = name == STANDARD_INPUT_NAME;
  platform::Handle handle = platform::STDIN_HANDLE;
  if (!standard_input) {
    const platform::OpenResult opened = system.open_existing(
        name.c_str(), platform::Device::none, platform::Access::read, platform::Share::deny_none);
    if (opened.error != platform::SysError::none) {
      list.error = name + ": cannot read the list of files: " + system.describe(opened.code);
      return list;
    }
    handle = opened.handle;
  }
  std::string text;
  std::string chunk(CHUNK_SIZE, '\0');
  for (;;) {
    const platform::IoResult got =
        system.read(handle, reinterpret_cast<unsigned char*>(chunk.data()), chunk.size());
    if (got.error != platform::SysError::none) {
      list.error = (standard_input ? std::string("standard input") : name) +
                   ": cannot read the list of files: " + system.describe(got.code);
      break;
    }
    if (got.count == 0) break;
    text.append(chunk, 0, got.count);
  }
  if (!standard_input) system.close(handle);
  if (!list.error.empty()) return list;
  const std::string shown = standard_input ? std::string("standard input") : name;
  DecodedList decoded = decode_file_list(system, std::move(text));
  if (!decoded.error.empty()) {
    list.error = shown + ": " + decoded.error;
    return list;
  }
  // A name is handed to the system up to its first NUL byte: a list of
  // lines holding one was meant for -0, and would name other files.
  if (!null_separated && decoded.text.find('\0') != std::string::npos) {
    const bool unmarked = decoded.encoding == ListEncoding::utf8 || decoded.encoding == ListEncoding::bytes ||
                          decoded.encoding == ListEncoding::console_code_page;
    list.error = shown + (unmarked && looks_like_utf16(decoded.text)
                              ? ": the list of files looks like UTF-16 without a byte order mark: save it as "
                                "UTF-8, or as UTF-16 with its mark"
                              : ": the list of files holds NUL bytes: give -0 for names that end with one");
    return list;
  }
  list.names = split_file_list(decoded.text, null_separated);
  return list;
}

}  // namespace grid2asc::batch
