// Splitting a command line delivered as one text into its arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grid2asc::units {

// The words of `text`, which holds the arguments after the program name.
//
// - The text ends at its first CR (13) or NUL (0).
// - Blanks and tabs outside double quotes separate words; a run of them is one
//   separator, and leading or trailing ones give no word.
// - A double quote starts or ends a quoted stretch and is dropped; inside a
//   stretch blanks and tabs are part of the word. A stretch may sit anywhere
//   in a word ("a""b" is the one word ab); a word made only of quotes ("")
//   is an empty word. A stretch still open at the end of the text ends there.
// - A run of 2n backslashes before a quote gives n backslashes and the quote
//   acts as above; 2n + 1 backslashes give n backslashes and a literal quote.
//   Backslashes anywhere else are literal.
//
// Any bytes are accepted; the result depends on nothing but `text`.
std::vector<std::string> split_command_line(std::string_view text);

}  // namespace grid2asc::units
