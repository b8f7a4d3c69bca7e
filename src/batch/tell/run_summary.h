// The lines that end a run on standard error: what was converted, failed,
// skipped, and what was written; the failed inputs named again; and, for a
// run that was stopped, what was done and what was not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/model/file_job.h"
#include "batch/model/file_record.h"

namespace grid2asc::batch {

struct RunTally {
  std::size_t converted = 0;
  std::size_t failed = 0;
  std::size_t skipped = 0;
  std::size_t passed_over = 0;  // files found in a tree that are no inputs
  std::size_t stopped = 0;      // under way when the run was stopped; their temporaries removed
  std::size_t not_started = 0;
  std::int64_t bytes_written = 0;          // in the outputs put in place, partial ones kept included
  std::size_t stale_removed = 0;           // temporaries of runs that died, removed
  std::vector<std::string> failed_inputs;  // in the order given
  // The first STOPPED_NAMES_SHOWN inputs stopped and not started, in the
  // order given: what a run resumed with --skip-existing converts.
  std::vector<std::string> stopped_inputs;
  std::vector<std::string> not_started_inputs;
  // With --vrt --convert, the VRTs not written beside an ASCII file
  // converted, in the order given.
  std::vector<std::string> vrts_not_written;
};

// The run's counts, read from its records (one per job); `vrts` each job's
// VRT (empty without --vrt), `stale_removed` the temporaries of dead runs
// removed before it.
RunTally tally_of(const std::vector<FileJob>& jobs, const std::vector<FileRecord>& records,
                  const std::vector<std::string>& vrts, std::size_t stale_removed);

// How many failed inputs the summary names again.
inline constexpr std::size_t FAILED_NAMES_SHOWN = 20;
// How many inputs stopped, and how many not started, a stopped run names.
inline constexpr std::size_t STOPPED_NAMES_SHOWN = 5;

// "4.5 MB (4512345 bytes)".
std::string bytes_text(std::int64_t bytes);

// "1.23 s": the time a run took, in the summaries.
std::string seconds_text(double seconds);

// "grid2asc-batch: 8 converted, 1 failed, 2 skipped, 8 passed over, 1 VRT
// not written, 4.5 MB (4512345 bytes) written in 1.23 s; 3 stale
// temporaries removed", then the failed inputs and the VRTs not written.
std::vector<std::string> summary_lines(const RunTally& tally, double seconds);

// "grid2asc-batch: stopped by SIGINT: 3 converted, 1 failed, 2 stopped
// (their temporary files removed), 94 not started; 1.2 MB (1234 bytes)
// written", then the first inputs stopped and the first not started:
//   grid2asc-batch: stopped:
//     a/KOLBANDE.94
//   grid2asc-batch: not started:
//     a/KOLBANDF.94
//     ... and 93 more
std::vector<std::string> stopped_lines(const RunTally& tally, const std::string& cause);

}  // namespace grid2asc::batch
