// The small text form of a grid description, shared by description files and
// the command line: one setting per line, `key value...`, blanks between the
// words, `#` to the end of the line a comment. The same keys serve as
// command-line flags (`--key value...`).
#pragma once

#include "grid_description.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// The command line split into its flags: a flag is a word of more than two
// characters starting "--", and its values are the words up to the next
// flag (so "-5" is a value). --out and --description take one word each;
// every other flag is a setting, kept in the order given.
struct Setting {
  std::string_view key;
  std::vector<std::string_view> values;
};
struct CommandLine {
  bool help = false;  // --help or -h: nothing else is looked at
  std::string_view out;
  std::string_view description;
  std::vector<Setting> settings;
};
// Throws DescriptionError for a word that belongs to no flag, a file flag
// without exactly one value, or a missing --out.
CommandLine read_command_line(std::span<const std::string_view> args);

// The keys and what they take, for --help: "  key (alias) VALUES   meaning".
std::string settings_help();

}  // namespace grid2asc::gridgen
