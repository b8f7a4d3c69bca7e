// One JSON object on one line, composed member by member: the form of each
// line of a JSON Lines file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grid2asc::batch {

// `bytes` as a JSON string, quotes included. A valid UTF-8 sequence is
// kept as it is; '"', '\' and the control characters are escaped; a byte
// that is part of no valid UTF-8 sequence (a name in another encoding)
// becomes the escape of the lone surrogate U+DC80 + (byte - 0x80), as
// Python's "surrogateescape" decodes it, so that no byte of a name is lost:
// os.fsencode(json.loads(text)) gives the bytes back.
std::string json_string(std::string_view bytes);

class JsonLine {
 public:
  JsonLine& string(std::string_view key, std::string_view bytes);
  // null when there is no value.
  JsonLine& optional_string(std::string_view key, const std::optional<std::string>& bytes);
  JsonLine& integer(std::string_view key, std::int64_t value);
  JsonLine& boolean(std::string_view key, bool value);
  // A number with `decimals` decimals.
  JsonLine& number(std::string_view key, double value, int decimals);
  JsonLine& null(std::string_view key);
  // A member whose value is an object composed apart.
  JsonLine& object(std::string_view key, const JsonLine& value);

  // The object's text, without a line end.
  std::string text() const { return "{" + members_ + "}"; }
  // The object's text and its line end.
  std::string line() const { return text() + "\n"; }

 private:
  void key(std::string_view name);

  std::string members_;
};

}  // namespace grid2asc::batch
