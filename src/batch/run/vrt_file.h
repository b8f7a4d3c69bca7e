// --vrt: one input's VRT file, written from its header record. The grid is
// read no further than its header; the VRT goes through an output sink, so
// it is put in place as an ASCII output is, or not at all.
#pragma once

#include <cstdint>
#include <string>

#include "batch/run/output_sink.h"
#include "batch/tell/vrt_text.h"
#include "platform/platform.h"

namespace grid2asc::batch {

// Where the VRT `vrt` finds the grid `input`, both named as given (from the
// current folder when relative): the input's name from the VRT's folder
// when that can be told from the names alone, else the input's whole name
// from `current_folder` (the absolute name of the current folder). An
// absolute input stays as it is.
VrtSource vrt_source(const std::string& input, const std::string& vrt, const std::string& current_folder);

struct VrtOutcome {
  bool written = false;
  std::string failure;  // the line to report when not written, naming the file
  std::int64_t bytes_read = 0;
  std::int64_t bytes_written = 0;
  std::int64_t rows = 0;  // the rows the VRT describes
};

// Reads the header of `input` and writes the VRT describing it into
// `sink`; `vrt` is the VRT's name, for messages.
VrtOutcome write_vrt(platform::Platform& system, const std::string& input, const std::string& vrt,
                     const VrtSource& source, OutputSink& sink);

}  // namespace grid2asc::batch
