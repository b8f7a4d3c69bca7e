#include "batch/run/temporary_names.h"

#include <charconv>

namespace grid2asc::batch {
namespace {

bool parse_number(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failed == std::errc() && end == text.data() + text.size();
}

// "N-N-N-N" or "N-N-N" before a host (or, from earlier versions, "N-N" and
// "N-N-N" without one): the first number is the process, a fourth its start.
bool parse_numbers(std::string_view text, std::size_t count_at_least, std::size_t count_at_most,
                   std::uint64_t& process, std::uint64_t& start) {
  std::size_t count = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t dash = text.find('-', at);
    std::uint64_t value = 0;
    if (!parse_number(text.substr(at, dash == std::string_view::npos ? dash : dash - at), value))
      return false;
    if (count == 0) process = value;
    if (count == 3) start = value;
    ++count;
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  return count >= count_at_least && count <= count_at_most;
}

}  // namespace

std::string host_in_name(std::string_view host) {
  std::string name(host);
  for (char& c : name) {
    if (c == '@' || c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  }
  return name;
}

std::string temporary_file_name(std::uint32_t process, std::size_t file, int attempt, std::string_view host,
                                std::uint64_t start) {
  std::string name(TEMPORARY_PREFIX);
  name += std::to_string(process);
  name += '-';
  name += std::to_string(file);
  name += '-';
  name += std::to_string(attempt);
  if (start != 0) {
    name += '-';
    name += std::to_string(start);
  }
  name += '@';
  name += host_in_name(host);
  name += TEMPORARY_SUFFIX;
  return name;
}

std::optional<TemporaryOrigin> temporary_origin(std::string_view file_name) {
  if (!file_name.starts_with(TEMPORARY_PREFIX) || !file_name.ends_with(TEMPORARY_SUFFIX)) return std::nullopt;
  std::string_view middle = file_name.substr(TEMPORARY_PREFIX.size());
  middle.remove_suffix(TEMPORARY_SUFFIX.size());
  TemporaryOrigin origin;
  std::uint64_t process = 0;
  const std::size_t at = middle.find('@');
  if (at == std::string_view::npos) {
    if (!parse_numbers(middle, 2, 3, process, origin.start)) return std::nullopt;
  } else {
    if (!parse_numbers(middle.substr(0, at), 3, 4, process, origin.start)) return std::nullopt;
    origin.host = std::string(middle.substr(at + 1));
  }
  if (process == 0 || process > UINT32_MAX) return std::nullopt;
  origin.process = static_cast<std::uint32_t>(process);
  return origin;
}

}  // namespace grid2asc::batch
