#include "batch/tell/json_line.h"

#include <charconv>
#include <cmath>

#include "batch/tell/utf8_text.h"

namespace grid2asc::batch {
namespace {

constexpr char HEX[] = "0123456789abcdef";

void escape_unit(std::string& text, unsigned unit) {
  text += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) text += HEX[(unit >> shift) & 0xF];
}

}  // namespace

std::string json_string(std::string_view bytes) {
  std::string text = "\"";
  text.reserve(bytes.size() + 2);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = utf8_sequence(bytes.substr(i)).length;
    if (length == 0) {
      escape_unit(text, 0xDC00 + byte);
      ++i;
      continue;
    }
    if (length > 1) {
      text.append(bytes.substr(i, length));
    } else if (byte == '"' || byte == '\\') {
      text += '\\';
      text += static_cast<char>(byte);
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\r') {
      text += "\\r";
    } else if (byte == '\t') {
      text += "\\t";
    } else if (byte < 0x20) {
      escape_unit(text, byte);
    } else {
      text += static_cast<char>(byte);
    }
    i += length;
  }
  return text + "\"";
}

JsonLine& JsonLine::string(std::string_view name, std::string_view bytes) {
  key(name);
  members_ += json_string(bytes);
  return *this;
}

JsonLine& JsonLine::optional_string(std::string_view name, const std::optional<std::string>& bytes) {
  return bytes ? string(name, *bytes) : null(name);
}

JsonLine& JsonLine::integer(std::string_view name, std::int64_t value) {
  key(name);
  members_ += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::boolean(std::string_view name, bool value) {
  key(name);
  members_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::number(std::string_view name, double value, int decimals) {
  key(name);
  if (!std::isfinite(value)) {
    members_ += "null";  // JSON has no such number
    return *this;
  }
  char digits[64];
  const auto [end, failed] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  if (failed == std::errc()) {
    members_.append(digits, end);
  } else {
    members_ += "null";
  }
  return *this;
}

JsonLine& JsonLine::null(std::string_view name) {
  key(name);
  members_ += "null";
  return *this;
}

JsonLine& JsonLine::object(std::string_view name, const JsonLine& value) {
  key(name);
  members_ += value.text();
  return *this;
}

void JsonLine::key(std::string_view name) {
  if (!members_.empty()) members_ += ',';
  members_ += json_string(name);
  members_ += ':';
}

}  // namespace grid2asc::batch
