#include "batch/tell/json_line.h"

#include <charconv>
#include <cmath>

namespace grid2asc::batch {
namespace {

constexpr char HEX[] = "0123456789abcdef";

// The length of the valid UTF-8 sequence at the start of `bytes`, 0 when
// there is none: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t utf8_length(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the second byte's bounds
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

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
    const std::size_t length = utf8_length(bytes.substr(i));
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
