// The conversion run: a binary grid file into its ASCII grid file.
#pragma once

#include <cstdint>

namespace grid2asc::units {
struct Runtime;
}

namespace grid2asc::conversion {

// How the rows are converted, once the header is written: every row record
// in turn, from record 2 to record row_count + 1, read with read_row and
// written with write_row (row_step.h) as if each write followed its read.
class RowPass {
 public:
  RowPass() = default;
  RowPass(const RowPass&) = delete;
  RowPass& operator=(const RowPass&) = delete;
  virtual ~RowPass() = default;

  virtual void convert_rows(units::Runtime& runtime, std::int32_t col_count, std::int32_t row_count) = 0;
};

// The run, from the prompt to the stop statement.
void conversion_run(units::Runtime& runtime);

// The same run, its rows converted by `rows`.
void conversion_run_with(units::Runtime& runtime, RowPass& rows);

}  // namespace grid2asc::conversion
