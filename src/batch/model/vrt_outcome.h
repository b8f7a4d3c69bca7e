// --vrt: what writing one input's VRT file came to.
#pragma once

#include <cstdint>
#include <string>

namespace grid2asc::batch {

struct VrtOutcome {
  bool written = false;
  std::string failure;  // the line to report when not written, naming the file
  std::int64_t bytes_read = 0;
  std::int64_t bytes_written = 0;
  std::int64_t rows = 0;  // the rows the VRT describes

  // Whether it was tried at all: with --vrt --convert, only beside a
  // conversion.
  bool tried() const { return written || !failure.empty(); }
};

}  // namespace grid2asc::batch
