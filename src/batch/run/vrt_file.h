// --vrt: one input's VRT file, written from its header record. The grid is
// read no further than its header; the VRT goes through an output sink, so
// it is put in place as an ASCII output is, or not at all.
#pragma once

#include <cstdint>
#include <string>

#include "batch/model/vrt_outcome.h"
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

// Reads the header of `input` and writes the VRT describing it into
// `sink`; `vrt` is the VRT's name, for messages.
VrtOutcome write_vrt(platform::Platform& system, const std::string& input, const std::string& vrt,
                     const VrtSource& source, OutputSink& sink);

}  // namespace grid2asc::batch
