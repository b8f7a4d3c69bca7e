// What a synthetic binary grid file holds: the header record's fields, how
// many row records follow and what is in them, and the deliberate damage
// (bytes cut off the end, bytes added after the last record). Any value is
// allowed, including ones a real grid never has: negative or huge counts,
// NaN and infinity bit patterns, control bytes in the texts.
#pragma once

#include "value_pattern.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace grid2asc::gridgen {

// The file format: fixed records, no markers.
inline constexpr std::size_t RECORD_LENGTH = 1848;
inline constexpr std::size_t IDENT_LENGTH = 56;
inline constexpr std::size_t LABEL_LENGTH = 8;
inline constexpr std::size_t HEADER_REAL_COUNT = 5;
inline constexpr std::int32_t MAX_ROW_VALUES = 461;  // 4 + 4 * 461 = 1848

// Offsets within the header record and a row record.
inline constexpr std::size_t IDENT_OFFSET = 0;
inline constexpr std::size_t LABEL_OFFSET = 56;
inline constexpr std::size_t COL_COUNT_OFFSET = 64;
inline constexpr std::size_t ROW_COUNT_OFFSET = 68;
inline constexpr std::size_t THIRD_COUNT_OFFSET = 72;
inline constexpr std::size_t HEADER_REALS_OFFSET = 76;
inline constexpr std::size_t HEADER_USED_LENGTH = 96;
inline constexpr std::size_t ROW_LEAD_OFFSET = 0;
inline constexpr std::size_t ROW_VALUES_OFFSET = 4;

struct GridDescription {
  // Texts of the header: any bytes; padded with blanks or cut to width.
  std::string ident;
  std::string label;

  std::int32_t col_count = 0;
  std::int32_t row_count = 0;
  std::int32_t third_count = 0;

  // The five header reals as bit patterns (see `float_bits`).
  std::array<std::uint32_t, HEADER_REAL_COUNT> header_real_bits{};

  // Row records actually written; unset: max(row_count, 0).
  std::optional<std::int64_t> rows_present;
  // Values written into each row record, 0 to MAX_ROW_VALUES; unset:
  // clamp(col_count, 0, MAX_ROW_VALUES).
  std::optional<std::int32_t> values_per_row;
  // The row_lead of every row record; unset: the row's number.
  std::optional<std::int32_t> row_lead;

  ValuePattern pattern;

  // Bytes appended after the last record (each the fill byte), then bytes
  // removed from the end of the whole file, so a header or row can be cut.
  std::uint64_t trailing = 0;
  std::uint64_t cut_short = 0;

  // The unused rest of every record and the trailing bytes.
  unsigned char fill = 0;
};

inline std::uint32_t float_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

std::int64_t resolved_rows_present(const GridDescription& description);
std::int32_t resolved_values_per_row(const GridDescription& description);

// The bit pattern written as value `col` (1-based) of row `row` (1-based).
std::uint32_t value_bits(const GridDescription& description, std::int64_t row, std::int32_t col);

// Bytes of the whole records, before trailing bytes and the cut.
std::uint64_t record_bytes(const GridDescription& description);
// The size of the file written: records + trailing - cut_short, at least 0.
std::uint64_t grid_file_size(const GridDescription& description);

// Throws std::invalid_argument for a description no file can follow: a
// negative rows_present or a values_per_row outside 0 to MAX_ROW_VALUES.
void validate(const GridDescription& description);

}  // namespace grid2asc::gridgen
