#include "compare/output_lines.h"

#include <algorithm>

namespace grid2asc::compare {

OutputLines::OutputLines(std::int32_t values_per_row)
    : values_per_row_(std::max(values_per_row, std::int32_t{0})),
      lines_per_row_(values_per_row_ == 0 ? 1 : (values_per_row_ + VALUES_PER_LINE - 1) / VALUES_PER_LINE) {}

std::int32_t OutputLines::values_per_row_shown(std::string_view line) {
  std::string_view field = line.substr(0, 4);
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  const bool negative = !field.empty() && field.front() == '-';
  if (negative) field.remove_prefix(1);
  if (field.empty()) return 0;
  std::int32_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return 0;  // "****", or not our line 2 at all
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

LinePlace OutputLines::place(std::int64_t line) const {
  LinePlace place;
  place.line = line;
  if (line <= 1) return place;
  if (line == 2) {
    place.kind = LineKind::header_counts;
    return place;
  }
  place.kind = LineKind::row;
  const std::int64_t index = line - 3;
  place.row = index / lines_per_row_ + 1;
  if (values_per_row_ > 0) {
    const auto in_row = static_cast<int>(index % lines_per_row_);
    place.first_value = in_row * VALUES_PER_LINE + 1;
    place.last_value = std::min(place.first_value + VALUES_PER_LINE - 1, values_per_row_);
  }
  return place;
}

int OutputLines::length(const LinePlace& place) const {
  switch (place.kind) {
    case LineKind::header_ident: return HEADER_IDENT_LENGTH;
    case LineKind::header_counts: return HEADER_COUNTS_LENGTH;
    case LineKind::row: break;
  }
  return place.first_value == 0 ? 0 : (place.last_value - place.first_value + 1) * VALUE_WIDTH;
}

int OutputLines::fields(const LinePlace& place, int length, LineField* fields) const {
  int count = 0;
  const auto add = [&](int start, int width, FieldKind kind, int value, std::string_view name) {
    if (start >= length || count == MAX_LINE_FIELDS) return;
    fields[count++] = {start, std::min(width, length - start), kind, value, name};
  };
  switch (place.kind) {
    case LineKind::header_ident:
      add(0, 56, FieldKind::text, 0, "ident");
      add(56, 8, FieldKind::text, 0, "label");
      break;
    case LineKind::header_counts:
      add(0, 4, FieldKind::integer, 0, "col_count");
      add(4, 4, FieldKind::integer, 0, "row_count");
      add(8, 4, FieldKind::integer, 0, "third_count");
      for (int k = 0; k < 5; ++k)
        add(12 + VALUE_WIDTH * k, VALUE_WIDTH, FieldKind::real, k + 1, "header real");
      break;
    case LineKind::row:
      for (int k = 0; k < VALUES_PER_LINE; ++k) {
        add(VALUE_WIDTH * k, VALUE_WIDTH, FieldKind::real, place.first_value + k, "value");
      }
      break;
  }
  return count;
}

}  // namespace grid2asc::compare
