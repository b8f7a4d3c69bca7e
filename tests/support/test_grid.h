// The binary grids the whole-run tests convert, and the header lines their
// outputs begin with. Each test names its own ident, label, counts and
// header reals; the ident starts with the input name KOLBANDE.94, over whose
// first 11 characters the run puts the output name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "grid_description.h"

namespace grid2asc::testing {

struct TestGrid {
  std::string ident_rest;  // the ident after "KOLBANDE.94": up to 45 characters, blanks after
  std::string label;       // up to 8 characters, blanks after
  std::int32_t third_count = 1;
  std::array<float, gridgen::HEADER_REAL_COUNT> header_reals{};
  // The header reals as the output shows them, written out by the test:
  // five 12-character fields. The default goes with the default reals.
  std::string header_real_fields = "      .00000      .00000      .00000      .00000      .00000";
  double value = 1.0;  // every value of every row

  // The grid with these counts, every value `value`.
  gridgen::GridDescription description(std::int32_t col_count, std::int32_t row_count) const;
  // The output's first header line, for an output named `first11` in the
  // first 11 characters of its name field; with its CR LF.
  std::string header_line_1(const std::string& first11) const;
  // Both header lines; `counts` is line 2's three integer fields.
  std::string header_lines(const std::string& first11, const std::string& counts) const;
};

}  // namespace grid2asc::testing
