// One file's conversion: the run of grid2asc on a platform of its own, and
// the output settled afterwards. Safe to call from several threads at once,
// each with its own system platform.
#pragma once

#include <cstdint>
#include <string>

#include "batch/model/file_outcome.h"
#include "batch/model/file_progress.h"
#include "batch/model/file_job.h"
#include "batch/run/format_pool.h"
#include "batch/run/output_sink.h"
#include "platform/platform.h"

namespace grid2asc::batch {

// Converts `job` into `sink`. The lines of its rows are composed by the
// threads of `pool` that are free, and by this one.
FileOutcome convert_file(platform::Platform& system, const FileJob& job, OutputSink& sink,
                         FileProgress& progress, FormatPool& pool);

// The same, every row composed by this thread.
FileOutcome convert_file(platform::Platform& system, const FileJob& job, OutputSink& sink,
                         FileProgress& progress);

}  // namespace grid2asc::batch
