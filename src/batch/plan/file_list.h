// --files-from FILE: the names a list file holds, one a line or, with -0,
// each ended by a NUL byte as `find -print0` writes them.
//
// The list's encoding is told from its first bytes, then from its text:
//   - EF BB BF (a UTF-8 byte order mark): UTF-8, the mark dropped;
//   - FF FE or FE FF: UTF-16, little- or big-endian (what PowerShell 5's
//     ">" and Notepad's "Unicode" write), the mark dropped;
//   - no mark, and the whole list is UTF-8: UTF-8;
//   - no mark and no UTF-8: on Windows, the code page of the console the
//     program runs at (what cmd.exe's pipes and redirections carry:
//     `dir /b | grid2asc-batch --files-from -`); elsewhere the bytes as
//     they are, since names are bytes there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::batch {

// The name that stands for standard input.
inline constexpr std::string_view STANDARD_INPUT_NAME = "-";

struct FileList {
  std::vector<std::string> names;
  std::string error;  // why the list could not be read, naming it; empty when read
};

enum class ListEncoding { utf8, utf8_with_mark, utf16_le, utf16_be, console_code_page, bytes };

struct DecodedList {
  std::string text;  // as names are held
  ListEncoding encoding = ListEncoding::utf8;
  std::string error;  // why it is no text; empty when decoded
};

// A list's bytes, as the text of names (see above).
DecodedList decode_file_list(platform::Platform& system, std::string bytes);

// The names in a list's text. One a line: each line as it stands, blanks
// kept, a CR before its LF taken as part of its end; the last line needs
// no end. With `null_separated`, each name ends with a NUL byte and may
// hold any other byte, line ends too. Empty names are passed over.
std::vector<std::string> split_file_list(std::string_view text, bool null_separated);

// Reads the list `name` ("-": standard input) and splits it.
FileList read_file_list(platform::Platform& system, const std::string& name, bool null_separated);

}  // namespace grid2asc::batch
