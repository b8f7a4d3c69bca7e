// The command-line splitter on arbitrary text.
//
// Whatever the text: no word holds a CR or a NUL, since the text ends at
// the first of them; the words together are no longer than the text; blanks
// and tabs in front of the text change nothing; and quoting the words again
// and splitting the result gives the same words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "units/command_line_split.h"

namespace grid2asc::fuzzing {
namespace {

// One word in double quotes: a run of backslashes before a quote, or before
// the closing quote, is doubled, and a quote inside is escaped.
void append_quoted(std::string& line, std::string_view word) {
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(2 * backslashes + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

std::string quoted_line(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    append_quoted(line, word);
  }
  return line;
}

}  // namespace
}  // namespace grid2asc::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grid2asc::fuzzing;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> words = grid2asc::units::split_command_line(text);

  std::size_t total = 0;
  for (const std::string& word : words) {
    FUZZ_CHECK(word.find('\r') == std::string::npos);
    FUZZ_CHECK(word.find('\0') == std::string::npos);
    total += word.size();
  }
  FUZZ_CHECK(total <= size);

  using grid2asc::units::split_command_line;
  constexpr std::string_view TEXT_ENDS{"\r\0", 2};
  FUZZ_CHECK(split_command_line(text.substr(0, text.find_first_of(TEXT_ENDS))) == words);
  FUZZ_CHECK(split_command_line(" \t " + std::string(text)) == words);

  const std::vector<std::string> again = split_command_line(quoted_line(words));
  FUZZ_CHECK(again == words);
  return 0;
}
