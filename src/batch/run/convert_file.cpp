#include "batch/run/convert_file.h"

#include "batch/run/batch_platform.h"
#include "batch/model/path_names.h"
#include "batch/model/typed_name.h"
#include "batch/tell/failure_line.h"
#include "batch/model/input_kind.h"
#include "batch/run/parallel_rows.h"
#include "conversion/conversion_run.h"
#include "units/process.h"

namespace grid2asc::batch {

FileOutcome convert_file(platform::Platform& system, const FileJob& job, OutputSink& sink,
                         FileProgress& progress, FormatPool& pool) {
  progress.state.store(FileState::converting);
  // The plan's look at the input stands for the run's: a file it found
  // regular and not empty. The open checks what it finds all the same.
  const TypedName name = type_name(file_name_of(job.input), system);
  BatchPlatform run_platform(system, name, job.input, sink, progress,
                             job.input_size > 0 ? job.input_size : -1);
  int status = units::EXIT_FAILED;
  {
    ParallelRows rows(pool);
    status = units::run_process(
        run_platform, [&rows](units::Runtime& runtime) { conversion::conversion_run_with(runtime, rows); });
  }
  const bool stopped = status == units::EXIT_STOPPED;

  FileOutcome outcome;
  const std::string settled = sink.settle(stopped);
  if (run_platform.refused_kind() != platform::FileKind::missing) {
    outcome.failure = input_kind_refusal(job.input, run_platform.refused_kind());
    if (!settled.empty()) outcome.failure += "; " + settled;
  } else if (!stopped) {
    outcome.failure = failure_line(job, name, run_platform.report());
    if (!settled.empty()) outcome.failure += "; " + settled;
  } else if (!settled.empty()) {
    outcome.failure = job.input + ": " + settled;
  } else {
    outcome.converted = true;
    outcome.bytes_written = progress.output_bytes.load();
  }
  progress.state.store(FileState::done);
  return outcome;
}

FileOutcome convert_file(platform::Platform& system, const FileJob& job, OutputSink& sink,
                         FileProgress& progress) {
  FormatPool alone;
  return convert_file(system, job, sink, progress, alone);
}

}  // namespace grid2asc::batch
