// The small text form of a grid description, shared by description files and
// the command line: one setting per line, `key value...`, blanks between the
// words, `#` to the end of the line a comment. The same keys serve as
// command-line flags (`--key value...`).
#pragma once

#include "grid_description.h"

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace grid2asc::gridgen {

class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Applies one setting to `description`. `key` may use '-' for '_'. The
// values are the words after the key; for the text keys (ident, label) they
// are joined by single blanks and then read as a text (see decode_text).
// Throws DescriptionError for an unknown key or a bad value.
void apply_setting(GridDescription& description, std::string_view key,
                   std::span<const std::string_view> values);

// Applies every setting of a description text, in order, on top of what
// `description` holds. Errors name the line: "line 3: ...".
void parse_description(std::string_view text, GridDescription& description);
GridDescription parse_description(std::string_view text);

// A text value: taken as it is, or, between double quotes, with the escapes
// \\ \" \n \r \t \0 and \xHH, so any byte can be written.
std::string decode_text(std::string_view value);

// The keys, for --help.
struct SettingHelp {
  const char* key;
  const char* alias;  // a shorter name for the same key, or nullptr
  const char* values;
  const char* meaning;
};
std::span<const SettingHelp> setting_help();

}  // namespace grid2asc::gridgen
