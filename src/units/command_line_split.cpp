#include "units/command_line_split.h"

#include <cstddef>

namespace grid2asc::units {

namespace {

constexpr char BLANK = ' ';
constexpr char TAB = '\t';
constexpr char QUOTE = '"';
constexpr char BACKSLASH = '\\';

// The part of the text that counts: up to its first CR or NUL.
std::string_view counted_part(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\0') return text.substr(0, i);
  }
  return text;
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view text) {
  const std::string_view line = counted_part(text);

  std::vector<std::string> words;
  std::string word;
  // A word has begun once any of its bytes, a quote included, has been seen:
  // that is what makes "" a word of its own, although it holds nothing.
  bool in_word = false;
  bool quoted = false;

  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];

    if ((c == BLANK || c == TAB) && !quoted) {
      if (in_word) {
        words.push_back(word);
        word.clear();
        in_word = false;
      }
      ++i;
      continue;
    }

    in_word = true;

    if (c == BACKSLASH) {
      std::size_t run = 0;
      while (i + run < line.size() && line[i + run] == BACKSLASH) ++run;
      i += run;
      if (i < line.size() && line[i] == QUOTE) {
        word.append(run / 2, BACKSLASH);
        if (run % 2 == 1) {
          word.push_back(QUOTE);
          ++i;
        }
        // An even run leaves the quote to be read as a quote, below.
      } else {
        word.append(run, BACKSLASH);
      }
      continue;
    }

    if (c == QUOTE) {
      quoted = !quoted;
      ++i;
      continue;
    }

    word.push_back(c);
    ++i;
  }

  if (in_word) words.push_back(word);
  return words;
}

}  // namespace grid2asc::units
