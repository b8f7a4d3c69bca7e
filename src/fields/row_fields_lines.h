// Whole lines (row_fields.h, `lines`) from a kernel's two lines at a time
// and its single line: TWO_LINES(values, gap, out) puts values[0] to
// values[5] at out[0] to out[71] and values[6] to values[11] at out[72 +
// gap] on, or writes nothing and gives false where one of them leaves.
#pragma once

#include <cstddef>
#include <span>

#include "fields/row_fields.h"

namespace grid2asc::fields::row_fields {

template <auto TWO_LINES, auto LINE>
std::size_t lines_two_at_a_time(std::span<const float> values, std::size_t gap, char* out) {
  const std::size_t count = values.size() / LINE_FIELDS;
  const std::size_t line_size = 12 * LINE_FIELDS + gap;
  std::size_t done = 0;
  for (; done + 2 <= count; done += 2) {
    const std::span<const float, 2 * LINE_FIELDS> two(values.data() + LINE_FIELDS * done, 2 * LINE_FIELDS);
    if (!TWO_LINES(two, gap, out + line_size * done)) break;
  }
  for (; done < count; ++done) {
    if (!LINE(values.subspan(LINE_FIELDS * done, LINE_FIELDS), out + line_size * done)) break;
  }
  return done;
}

}  // namespace grid2asc::fields::row_fields
