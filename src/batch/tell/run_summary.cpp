#include "batch/tell/run_summary.h"

#include <cstdio>

#include "batch/tell/progress_line.h"

namespace grid2asc::batch {
namespace {

constexpr std::string_view PROGRAM = "grid2asc-batch: ";

std::string counts_text(const RunTally& tally) {
  std::string text =
      std::to_string(tally.converted) + " converted, " + std::to_string(tally.failed) + " failed";
  if (tally.skipped > 0) text += ", " + std::to_string(tally.skipped) + " skipped";
  if (tally.passed_over > 0) text += ", " + std::to_string(tally.passed_over) + " passed over";
  if (!tally.vrts_not_written.empty()) {
    text += ", " + std::to_string(tally.vrts_not_written.size()) +
            (tally.vrts_not_written.size() == 1 ? " VRT" : " VRTs") + " not written";
  }
  return text;
}

// "grid2asc-batch: failed:" and the first `shown` of `count` names (those
// in `names`, at least as many), one a line.
void add_names(std::vector<std::string>& lines, std::string_view title, const std::vector<std::string>& names,
               std::size_t count, std::size_t shown) {
  if (count == 0) return;
  lines.push_back(std::string(PROGRAM) + std::string(title) + ":");
  for (std::size_t i = 0; i < names.size() && i < shown; ++i) lines.push_back("  " + names[i]);
  if (count > shown) lines.push_back("  ... and " + std::to_string(count - shown) + " more");
}

void add_names(std::vector<std::string>& lines, std::string_view title, const std::vector<std::string>& names) {
  add_names(lines, title, names, names.size(), FAILED_NAMES_SHOWN);
}

// `name` kept among the first STOPPED_NAMES_SHOWN.
void keep_first(std::vector<std::string>& names, const std::string& name) {
  if (names.size() < STOPPED_NAMES_SHOWN) names.push_back(name);
}

}  // namespace

std::string bytes_text(std::int64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  return byte_count_text(bytes) + " (" + std::to_string(bytes) + " bytes)";
}

std::string seconds_text(double seconds) {
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  return time;
}

std::vector<std::string> summary_lines(const RunTally& tally, double seconds) {
  std::string line = std::string(PROGRAM) + counts_text(tally) + ", " + bytes_text(tally.bytes_written) +
                     " written in " + seconds_text(seconds);
  if (tally.stale_removed > 0) {
    line += "; " + std::to_string(tally.stale_removed) +
            (tally.stale_removed == 1 ? " stale temporary file" : " stale temporary files") +
            " of runs that died removed";
  }
  std::vector<std::string> lines{line};
  add_names(lines, "failed", tally.failed_inputs);
  add_names(lines, "VRT not written", tally.vrts_not_written);
  return lines;
}

std::vector<std::string> stopped_lines(const RunTally& tally, const std::string& cause) {
  std::vector<std::string> lines{std::string(PROGRAM) + "stopped by " + cause + ": " + counts_text(tally) + ", " +
                                 std::to_string(tally.stopped) + " stopped (their temporary files removed), " +
                                 std::to_string(tally.not_started) + " not started; " +
                                 bytes_text(tally.bytes_written) + " written"};
  add_names(lines, "stopped", tally.stopped_inputs, tally.stopped, STOPPED_NAMES_SHOWN);
  add_names(lines, "not started", tally.not_started_inputs, tally.not_started, STOPPED_NAMES_SHOWN);
  return lines;
}

RunTally tally_of(const std::vector<FileJob>& jobs, const std::vector<FileRecord>& records,
                  const std::vector<std::string>& vrts, std::size_t stale_removed) {
  RunTally tally;
  tally.stale_removed = stale_removed;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const FileRecord& record = records[i];
    if (record.vrt_failed_beside()) tally.vrts_not_written.push_back(vrts[i]);
    tally.bytes_written += record.outcome.bytes_written;
    switch (record.result) {
      case FileResult::converted: ++tally.converted; break;
      case FileResult::failed:
        ++tally.failed;
        tally.failed_inputs.push_back(jobs[i].input);
        break;
      case FileResult::skipped: ++tally.skipped; break;
      case FileResult::stopped:
        ++tally.stopped;
        keep_first(tally.stopped_inputs, jobs[i].input);
        break;
      case FileResult::not_started:
        ++tally.not_started;
        keep_first(tally.not_started_inputs, jobs[i].input);
        break;
    }
  }
  return tally;
}

}  // namespace grid2asc::batch
