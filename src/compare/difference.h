// What a comparison finds: the lines where the trusted file and our output
// differ, and how the two files differ as a whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "compare/output_lines.h"

namespace grid2asc::compare {

// The most bytes of a trusted line kept for showing it; longer lines are
// counted to their end but shown cut.
inline constexpr int KEPT_LINE_LENGTH = 96;
static_assert(KEPT_LINE_LENGTH >= LONGEST_LINE + LINE_END_LENGTH);

enum class LineEnd { cr_lf, lf, none };

// A line's characters, without its line end.
struct LineText {
  std::array<unsigned char, KEPT_LINE_LENGTH> bytes{};
  int kept = 0;             // bytes held, at most KEPT_LINE_LENGTH
  std::int64_t length = 0;  // the line's whole length
  LineEnd end = LineEnd::cr_lf;
};

// One field whose trusted text is not ours, in a line of the same length.
struct FieldDifference {
  LineField field;
  std::array<unsigned char, LONGEST_LINE> trusted{};
  std::array<unsigned char, LONGEST_LINE> ours{};
  // A real field: the bit pattern of the 4-byte real behind it, when known.
  std::optional<std::uint32_t> bits;
};

enum class DifferenceKind {
  // The trusted line has our line's length; `fields` lists those that differ.
  fields,
  // The trusted line has another length, or no line end: both lines shown
  // whole (a shifted or broken line, or the last line of a file cut short).
  line,
};

struct Difference {
  DifferenceKind kind = DifferenceKind::fields;
  LinePlace place;  // of our line
  int field_count = 0;
  std::array<FieldDifference, MAX_LINE_FIELDS> fields;
  LineText trusted;  // kind line
  LineText ours;     // kind line
};

// The most bytes past the shorter file's end kept for showing them.
inline constexpr int KEPT_PAST_END = 32;

// Which file goes on past the other's end, when they end in other places.
enum class LongerFile { neither, trusted, ours };

// How the files compare as a whole, once our output is complete.
struct CompareResult {
  bool same = false;  // byte for byte
  std::int64_t our_bytes = 0;
  std::int64_t trusted_bytes = 0;
  std::int64_t our_lines = 0;
  std::int64_t trusted_lines = 0;    // a last line without its line end counts
  std::int64_t differing_lines = 0;  // lines of both files that are not the same
  // Our lines with no counterpart, the trusted file ending before them, and
  // the trusted lines past our last line.
  std::int64_t lines_missing = 0;
  std::int64_t lines_beyond = 0;
  std::int64_t listed = 0;  // differences handed on, at most the limit
  // The first trusted line whose line end is LF alone; 0 when none. Such a
  // line is compared by its characters; its line end counts as no difference.
  std::int64_t first_lf_only_line = 0;
  // The first line where the lengths part: a line whose length differs
  // (line ends aside), that one file lacks, or that has no line end; its
  // place in our output when ours has it. 0 when the lines all agree in
  // length.
  std::int64_t parting_line = 0;
  LinePlace parting_place;
  // The bytes one file has past the other's end: how many, and the first of
  // them. Where the trusted file ends inside a line, ours goes on from the
  // same column of that line.
  LongerFile longer = LongerFile::neither;
  std::int64_t bytes_beyond = 0;
  std::array<unsigned char, KEPT_PAST_END> first_beyond{};
  int kept_beyond = 0;
};

// Where the differences go, as they are found.
class DifferenceSink {
 public:
  DifferenceSink() = default;
  DifferenceSink(const DifferenceSink&) = delete;
  DifferenceSink& operator=(const DifferenceSink&) = delete;
  virtual ~DifferenceSink() = default;

  virtual void difference(const Difference& difference) = 0;
};

}  // namespace grid2asc::compare
