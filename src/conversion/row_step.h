// One row of the grid file: its record read into the row's values, and its
// values written as lines of the ASCII file. The run converts every row with
// these two statements, in row order; a program that spreads the rows over
// threads makes the reads in the same order on the run's own runtime, and the
// writes on runtimes of its own, each of whose output units takes the place
// of the run's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace grid2asc::units {
struct Runtime;
}

namespace grid2asc::conversion {

// The units the run connects its two files to.
inline constexpr std::int16_t INPUT_UNIT = 11;
inline constexpr std::int16_t OUTPUT_UNIT = 21;

// How many values of a row are stored, for the header's column count: at
// most the values a record has room for, none for a count below 1.
std::size_t stored_row_values(std::int32_t col_count);

// The read of row record `record_number` (the header is record 1) on the
// input unit: its leading word into `lead`, its values into `values`, which
// holds stored_row_values(col_count) of them. A column count beyond what the
// record holds fails here.
void read_row(units::Runtime& runtime, std::int32_t col_count, std::int64_t record_number, std::int32_t& lead,
              std::span<float> values);

// The write of one row's values on the output unit, six to a line.
void write_row(units::Runtime& runtime, std::span<const float> values);

// The open of the output unit, as the run opens its ASCII file; with
// `block_size`, its buffer is that large (which changes when its bytes go to
// the system, never what they are).
void open_output(units::Runtime& runtime, std::string_view name,
                 std::optional<std::int64_t> block_size = std::nullopt);

}  // namespace grid2asc::conversion
