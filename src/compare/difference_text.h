// The words a comparison's findings are reported in, one finding to a line,
// each line starting with two blanks and ending with "\n":
//
//   line 9 (row 2, values 7 to 12), value 9: trusted "     .007812", ours "     .007813";
//     float32 0x3C000000 = 0.0078125, exactly halfway
//
// (on one line). A field's text is shown between double quotes with every
// byte outside printable ASCII, and the quote and backslash, as an escape
// (\r, \n, \t, \", \\, \xHH), so a text with control bytes stays one line.
#pragma once

#include <string>

#include "compare/difference.h"

namespace grid2asc::compare {

// "line 9 (row 2, values 7 to 12)", "line 2 (header line 2)", ...
std::string describe_place(const LinePlace& place);

// One or more lines for one difference.
void append_difference_text(const Difference& difference, std::string& out);

// The lines for the file as a whole: its LF-only line ends, the differing
// lines beyond those listed, where the lengths part, and the first bytes one
// file has past the other's end. Nothing for a file that is the same.
void append_outcome_text(const CompareResult& result, std::string& out);

// "0x3C000000 = 0.0078125": a real's bit pattern and exact value.
std::string describe_real(std::uint32_t bits);

}  // namespace grid2asc::compare
