// Compares our output, as the conversion produces it, with a trusted file,
// line by line and field by field, in constant memory whatever the grid's
// size: our bytes are taken in chunks of any size as they come, the trusted
// file is read front to back through one buffer, and nothing of either is
// held beyond the line at hand.
//
// The lines of our output follow from its header: lines 1 and 2 have fixed
// lengths, and line 2's first field gives the values in each row. Line k of
// our output is set beside line k of the trusted file. A trusted line ends
// at LF, a CR before it belonging to the line end; where our line's line end
// falls in the trusted bytes is tried first, so a trusted line 1 whose ident
// holds a CR or LF of its own, as ours does, is still one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compare/difference.h"
#include "compare/output_lines.h"
#include "compare/sources.h"

namespace grid2asc::compare {

inline constexpr std::int64_t DEFAULT_MAX_DIFFERENCES = 10;

class StreamComparer {
 public:
  // Differences go to `sink`, the first `max_differences` of them; the rest
  // are counted. `values` gives the reals behind differing fields, and may
  // be null.
  StreamComparer(ByteSource& trusted, GridValues* values, DifferenceSink& sink,
                 std::int64_t max_differences = DEFAULT_MAX_DIFFERENCES);

  // The next bytes of our output. Throws CompareFailure when the trusted
  // file cannot be read.
  void take(const unsigned char* data, std::size_t size);

  // Our output is complete: reads the trusted file to its end and gives the
  // outcome. Throws std::logic_error when our output ends inside a line.
  CompareResult finish();

 private:
  void compare_line(const unsigned char* ours);
  void next_line(const unsigned char* ours);
  void take_trusted_line(LineText& line);
  void report_fields(const unsigned char* trusted, const unsigned char* ours);
  void report_line(const LineText& trusted, const unsigned char* ours);
  void mark_parting(std::int64_t line);
  // The trusted file has ended at `column` of our line at hand.
  void trusted_ended_at(const unsigned char* ours, std::size_t column);
  // Our bytes, or the trusted file's, past the other's end.
  void keep_beyond(const unsigned char* data, std::size_t size);

  // The trusted bytes at hand: at least `wanted` of them unless the file
  // ends first; returns how many there are.
  std::size_t fill(std::size_t wanted);
  void consume(std::size_t count);

  ByteSource& trusted_;
  GridValues* values_;
  DifferenceSink& sink_;
  std::int64_t max_differences_;

  std::vector<unsigned char> buffer_;  // the trusted file's bytes at hand
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool trusted_at_end_ = false;
  bool trusted_ended_early_ = false;   // it ended before our line at hand, or inside it
  std::int64_t ours_beyond_from_ = 0;  // then: the offset in our output where it ended

  OutputLines lines_;
  LinePlace place_;                                         // of our line at hand
  int length_ = 0;                                          // its characters, without the line end
  std::size_t whole_ = 0;                                   // with it
  std::int64_t our_line_offset_ = 0;                        // of its first byte in our output
  unsigned char our_line_[LONGEST_LINE + LINE_END_LENGTH];  // a line split between chunks
  std::size_t our_fill_ = 0;

  CompareResult result_;
  LineText trusted_line_;
  Difference difference_;
};

}  // namespace grid2asc::compare
