// The GDAL VRT file that describes a binary grid file as it stands: one
// Float32 band of col_count x row_count values, the header record and each
// row's leading word passed over by offsets, little-endian, and the
// header's other fields as metadata items. No georeferencing is invented:
// the geotransform is in pixel units, one unit a cell, the grid's lower left
// corner at 0 0 and y growing upwards, so that row 1 is the top row for every
// GDAL driver (without one, GDAL takes y to grow downwards, and drivers that
// write the bottom row first, such as AAIGrid, turn the grid upside down).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/grid_header.h"

namespace grid2asc::batch {

// The header record as stored: its first 96 bytes decoded.
conversion::GridHeader decode_grid_header(const unsigned char (&record)[conversion::RECORD_LENGTH]);

// Why a grid of this header, in a file of `file_size` bytes, cannot be
// described (a VRT needs 1 to 461 columns, 1 row or more, and every row
// record present); empty when it can.
std::string undescribable(const conversion::GridHeader& header, std::int64_t file_size);

// Where the VRT finds the grid file: `name` as GDAL is to open it, taken
// from the VRT's own folder when `relative_to_vrt`.
struct VrtSource {
  std::string name;
  bool relative_to_vrt = true;
};

// Why the VRT cannot hold `name`, its grid's name, in the XML as it is: a
// name that is not UTF-8, or that holds a character XML 1.0 forbids (a
// control character other than tab and line ends, U+FFFE, U+FFFF). Empty
// when it can.
std::string unwritable_in_vrt(std::string_view name);

// The VRT's text, for a header that undescribable() accepts and a source
// whose name unwritable_in_vrt() accepts.
std::string vrt_text(const conversion::GridHeader& header, const VrtSource& source);

// A text field's bytes as a metadata value: printable ASCII as it is, a
// backslash doubled, every other byte as \xHH; nothing is lost, whatever
// the bytes.
std::string escaped_text(std::string_view bytes);

}  // namespace grid2asc::batch
