// What a comparison reads besides our own output: the trusted file, front to
// back, and the grid's values behind the fields that differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace grid2asc::compare {

// A trusted file or grid file that cannot be read: the comparison cannot be
// made. The text names the failure (the file's name is the caller's to add).
class CompareFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The trusted file's bytes, in order.
class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;

  // Up to `size` of the next bytes into `data`; 0 at the end of the file.
  // A failure throws CompareFailure.
  virtual std::size_t read(unsigned char* data, std::size_t size) = 0;
};

// The 4-byte reals of the binary grid, by their bit patterns; nullopt when
// the value cannot be had.
class GridValues {
 public:
  GridValues() = default;
  GridValues(const GridValues&) = delete;
  GridValues& operator=(const GridValues&) = delete;
  virtual ~GridValues() = default;

  // Header real 1 to 5.
  virtual std::optional<std::uint32_t> header_real(int index) = 0;
  // Value `index` (from 1) of row `row` (from 1).
  virtual std::optional<std::uint32_t> row_value(std::int64_t row, int index) = 0;
};

}  // namespace grid2asc::compare
