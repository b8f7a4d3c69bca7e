#include "batch/convert_file.h"

#include "batch/batch_platform.h"
#include "batch/failure_line.h"
#include "conversion/conversion_run.h"
#include "units/process.h"

namespace grid2asc::batch {

FileOutcome convert_file(platform::Platform& system, const FileJob& job, OutputSink& sink,
                         FileProgress& progress) {
  progress.state.store(FileState::converting);
  BatchPlatform run_platform(system, job.name, job.input, sink, progress);
  const int status = units::run_process(run_platform, conversion::conversion_run);
  const bool stopped = status == units::EXIT_STOPPED;

  FileOutcome outcome;
  const std::string settled = sink.settle(stopped);
  if (!stopped) {
    outcome.failure = failure_line(job, run_platform.report());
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

}  // namespace grid2asc::batch
