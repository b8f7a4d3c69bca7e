// Writing a described grid file: in memory for small files, or streamed one
// record at a time so that a grid of any number of rows needs one record of
// memory.
#pragma once

#include "grid_description.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

namespace grid2asc::gridgen {

// Receives the file's bytes in order, in pieces of at most RECORD_LENGTH.
using ByteSink = std::function<void(const unsigned char* data, std::size_t size)>;

// The header record: ident, label, the three counts, the five reals, and
// the fill byte for the rest.
void fill_header_record(const GridDescription& description, std::span<unsigned char, RECORD_LENGTH> record);

// The record of row `row` (1-based): row_lead, the values, the fill byte
// for the rest.
void fill_row_record(const GridDescription& description, std::int64_t row,
                     std::span<unsigned char, RECORD_LENGTH> record);

// Streams the whole file to `sink`: the records, the trailing bytes, less
// the bytes cut off the end. Throws std::invalid_argument when the
// description does not validate.
void write_grid(const GridDescription& description, const ByteSink& sink);

// Streams the whole file to `file`. Throws std::runtime_error when a write
// fails.
void write_grid(const GridDescription& description, std::FILE* file);

// The whole file in memory; meant for small files.
std::vector<unsigned char> make_grid_bytes(const GridDescription& description);

}  // namespace grid2asc::gridgen
