#include "batch/plan/file_list.h"

namespace grid2asc::batch {
namespace {

constexpr std::size_t CHUNK_SIZE = 65536;

}  // namespace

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
  // A name is handed to the system up to its first NUL byte: a list of
  // lines holding one was meant for -0, and would name other files.
  if (list.error.empty() && !null_separated && text.find('\0') != std::string::npos) {
    list.error = (standard_input ? std::string("standard input") : name) +
                 ": the list of files holds NUL bytes: give -0 for names that end with one";
  }
  if (list.error.empty()) list.names = split_file_list(text, null_separated);
  return list;
}

}  // namespace grid2asc::batch
