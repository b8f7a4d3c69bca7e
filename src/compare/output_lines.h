// The lines of an ASCII grid file as the conversion writes them: what each
// line holds and how long it is. Line 1 is the ident and label (64
// characters), line 2 the three counts and five header reals (72), then
// each row's values six to a line, 12 characters each; a row without values
// is one empty line. Every line ends with CR LF.
#pragma once

#include <cstdint>
#include <string_view>

namespace grid2asc::compare {

inline constexpr int HEADER_IDENT_LENGTH = 64;
inline constexpr int HEADER_COUNTS_LENGTH = 72;
inline constexpr int VALUES_PER_LINE = 6;
inline constexpr int VALUE_WIDTH = 12;
inline constexpr int ROW_DECIMALS = 6;
inline constexpr int HEADER_DECIMALS = 5;
inline constexpr int LINE_END_LENGTH = 2;
// The longest line of the file, and the most fields a line has (line 2).
inline constexpr int LONGEST_LINE = HEADER_COUNTS_LENGTH;
inline constexpr int MAX_LINE_FIELDS = 8;

enum class LineKind { header_ident, header_counts, row };

// Where a line stands in the file.
struct LinePlace {
  std::int64_t line = 0;  // from 1
  LineKind kind = LineKind::header_ident;
  std::int64_t row = 0;  // row lines: the row, from 1
  int first_value = 0;   // row lines: values first_value to last_value, from 1;
  int last_value = 0;    // both 0 in a row without values

  friend bool operator==(const LinePlace&, const LinePlace&) = default;
};

enum class FieldKind { text, integer, real };

// One field of a line: its columns, from 0, and what it shows.
struct LineField {
  int start = 0;
  int width = 0;
  FieldKind kind = FieldKind::text;
  // Row lines: the value's index in its row, from 1. Line 2: the real's
  // index among the header reals, from 1 (0 for the counts).
  int value = 0;
  std::string_view name;  // header fields: "ident", "col_count", "header real", ...
};

class OutputLines {
 public:
  // The lines of a file whose header shows `values_per_row` values in each
  // row; below 1, every row is one empty line.
  explicit OutputLines(std::int32_t values_per_row = 0);

  // The values per row that line 2 shows in its first field: "****" (a count
  // outside -999 to 9999) can stand only for rows of no values in a whole
  // file, since a row of more than 461 values does not convert.
  static std::int32_t values_per_row_shown(std::string_view header_counts_line);

  LinePlace place(std::int64_t line) const;
  // The characters of the line, without its line end.
  int length(const LinePlace& place) const;
  // The fields of a line of that place, `length` characters long (as the
  // place gives), into `fields` (MAX_LINE_FIELDS of room); returns their
  // number.
  int fields(const LinePlace& place, int length, LineField* fields) const;

 private:
  std::int32_t values_per_row_;
  std::int64_t lines_per_row_;
};

}  // namespace grid2asc::compare
