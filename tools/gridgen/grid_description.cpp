#include "grid_description.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace grid2asc::gridgen {

std::int64_t resolved_rows_present(const GridDescription& description) {
  if (description.rows_present) {
    return *description.rows_present;
  }
  return std::max<std::int64_t>(description.row_count, 0);
}

std::int32_t resolved_values_per_row(const GridDescription& description) {
  if (description.values_per_row) {
    return *description.values_per_row;
  }
  return std::clamp(description.col_count, 0, MAX_ROW_VALUES);
}

std::uint32_t value_bits(const GridDescription& description, std::int64_t row, std::int32_t col) {
  return pattern_value_bits(description.pattern, row, col, resolved_values_per_row(description));
}

std::uint64_t record_bytes(const GridDescription& description) {
  const auto rows = static_cast<std::uint64_t>(std::max<std::int64_t>(resolved_rows_present(description), 0));
  return (rows + 1) * RECORD_LENGTH;
}

std::uint64_t grid_file_size(const GridDescription& description) {
  const std::uint64_t whole = record_bytes(description) + description.trailing;
  return whole - std::min(whole, description.cut_short);
}

void validate(const GridDescription& description) {
  const std::int64_t rows = resolved_rows_present(description);
  if (rows < 0) {
    throw std::invalid_argument("rows_present is negative: " + std::to_string(rows));
  }
  // Keeps the file size within 64 bits, far beyond any disk.
  constexpr std::int64_t MAX_ROWS =
      std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(2 * RECORD_LENGTH);
  if (rows > MAX_ROWS) {
    throw std::invalid_argument("rows_present is too large: " + std::to_string(rows));
  }
  if (description.trailing > std::numeric_limits<std::uint64_t>::max() - record_bytes(description)) {
    throw std::invalid_argument("trailing is too large");
  }
  const std::int32_t values = resolved_values_per_row(description);
  if (values < 0 || values > MAX_ROW_VALUES) {
    throw std::invalid_argument("values_per_row must be 0 to " + std::to_string(MAX_ROW_VALUES) + ", not " +
                                std::to_string(values));
  }
}

}  // namespace grid2asc::gridgen
