#include "batch/run_telling.h"

#include "batch/tell/compare_report.h"
#include "batch/tell/progress_line.h"
#include "platform/host_system.h"

namespace grid2asc::batch {
namespace {

constexpr std::size_t DEFAULT_COLUMNS = 80;

}  // namespace

RunTelling::RunTelling(const RunPlan& plan, const std::vector<FileRecord>& records, ErrorStream& errors,
                       RunReport& report)
    : plan_(plan), records_(records), errors_(errors), report_(report), ended_(plan.jobs.size()) {}

bool RunTelling::file_ended(std::size_t index) {
  const FileRecord& record = records_[index];
  if (record.result != FileResult::stopped) report_file(index);
  if (record.result == FileResult::failed) errors_.line(record.outcome.failure);
  if (record.vrt_failed_beside()) errors_.line(record.vrt().failure);
  return !plan_.compares() || tell_verdicts(index);
}

void RunTelling::report_file(std::size_t index) {
  const FileRecord& record = records_[index];
  FinishedFile file;
  file.job = &plan_.jobs[index];
  file.outcome = &record.outcome;
  file.progress = &record.progress;
  file.seconds = record.seconds;
  file.skipped = record.result == FileResult::skipped;
  file.converts = plan_.converts;
  if (plan_.compares()) {
    file.trusted = &plan_.shard_compare.trusted[index];
    file.compared = &record.comparison();
  }
  if (plan_.writes_vrts()) {
    file.vrt = &plan_.vrts[index];
    file.vrt_outcome = &record.vrt();
  }
  report_.file_done(file_report_of(file));
}

bool RunTelling::tell_verdicts(std::size_t ended) {
  const std::lock_guard lock(verdict_mutex_);
  ended_[ended] = true;
  bool written = true;
  while (next_verdict_ < ended_.size() && ended_[next_verdict_]) {
    const std::size_t i = next_verdict_++;
    const FileRecord& record = records_[i];
    if (record.result == FileResult::stopped) continue;
    written = errors_.output(compare_lines(plan_.shard_compare, i, plan_.jobs[i], record.outcome,
                                           record.comparison())) &&
              written;
  }
  return written;
}

void RunTelling::redraw(double seconds) {
  const ProgressView view{&plan_.jobs, &records_, seconds};
  const int columns = platform::error_terminal_columns();
  const std::size_t width = columns > 1 ? static_cast<std::size_t>(columns - 1) : DEFAULT_COLUMNS - 1;
  errors_.draw(progress_line(view, width));
}

}  // namespace grid2asc::batch
