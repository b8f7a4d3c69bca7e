// The records of the binary grid file as the conversion run holds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace grid2asc::conversion {

// Every record of the binary grid file, header and rows alike.
inline constexpr std::size_t RECORD_LENGTH = 1848;
// The values a row record has room for after its leading word.
inline constexpr std::size_t MAX_ROW_VALUES = 461;
static_assert(4 + 4 * MAX_ROW_VALUES == RECORD_LENGTH);

// The header record's fields. Its integers and reals are stored
// little-endian: little_endian.h decodes them once the record is read.
struct GridHeader {
  std::array<unsigned char, 56> header_ident{};
  std::array<unsigned char, 8> header_label{};
  std::int32_t col_count = 0;
  std::int32_t row_count = 0;
  std::int32_t third_count = 0;
  std::array<float, 5> header_reals{};
};

}  // namespace grid2asc::conversion
