#include "batch/tell/run_report.h"

#include <chrono>
#include <thread>

namespace grid2asc::batch {
namespace {

// The failure's line, without the input's name that leads it.
std::string without_input(const std::string& failure, const std::string& input) {
  const std::string lead = input + ": ";
  return failure.starts_with(lead) ? failure.substr(lead.size()) : failure;
}

ReportStatus compare_status(const FileOutcome& conversion, const CompareOutcome& comparison) {
  if (!conversion.converted) return ReportStatus::failed;
  switch (comparison.verdict) {
    case CompareVerdict::same: return ReportStatus::same;
    case CompareVerdict::different: return ReportStatus::different;
    case CompareVerdict::missing: return ReportStatus::missing;
    case CompareVerdict::failed: break;
  }
  return ReportStatus::failed;
}

}  // namespace

FileReport file_report_of(const FinishedFile& file) {
  const FileJob& job = *file.job;
  const FileOutcome& outcome = *file.outcome;
  FileReport report;
  report.input = job.input;
  report.seconds = file.seconds;
  report.bytes_read = file.progress->input_bytes.load();
  report.rows = file.progress->rows_done.load();
  report.bytes_written = outcome.bytes_written;
  if (file.compared != nullptr) {
    report.output = *file.trusted;
    report.status = compare_status(outcome, *file.compared);
    report.bytes_written = 0;
    if (report.status == ReportStatus::failed) {
      report.failure = outcome.converted ? file.compared->failure : without_input(outcome.failure, job.input);
    }
    if (report.status == ReportStatus::different && !file.compared->differences.empty()) {
      const std::string& text = file.compared->differences;
      const std::size_t start = text.find_first_not_of(' ');
      const std::size_t end = text.find('\n', start);
      report.first_difference =
          FirstDifference{file.compared->first_difference_line,
                          text.substr(start, end == std::string::npos ? end : end - start)};
    }
    return report;
  }
  // An input refused for what it is (a FIFO, a folder) has no output, nor
  // a VRT: null.
  const bool has_outputs = !job.output.empty();
  if (file.converts && has_outputs) report.output = job.output;
  report.with_vrt = file.vrt != nullptr;
  if (report.with_vrt && has_outputs && !file.vrt->empty()) report.vrt = *file.vrt;
  if (report.with_vrt && file.vrt_outcome->tried()) {
    report.vrt_written = file.vrt_outcome->written;
    if (!file.vrt_outcome->written) report.vrt_failure = without_input(file.vrt_outcome->failure, job.input);
  }
  if (file.skipped) {
    report.status = ReportStatus::skipped;
    return report;
  }
  if (file.vrt_outcome != nullptr && !file.converts) {
    report.bytes_read = file.vrt_outcome->bytes_read;
    report.rows = file.vrt_outcome->rows;
  }
  report.status = outcome.converted ? ReportStatus::converted : ReportStatus::failed;
  if (!outcome.converted) report.failure = without_input(outcome.failure, job.input);
  return report;
}

std::vector<FileReport> extra_file_reports(const std::vector<std::string>& extra) {
  std::vector<FileReport> reports;
  reports.reserve(extra.size());
  for (const std::string& name : extra) {
    FileReport report;
    report.output = name;
    report.status = ReportStatus::extra;
    reports.push_back(std::move(report));
  }
  return reports;
}

RunReport::RunReport(ReportFile* file, std::optional<Shard> shard, std::size_t inputs, std::size_t all_inputs)
    : file_(file) {
  if (shard) summary_.shard = {{shard->index, shard->count}};
  summary_.inputs = static_cast<std::int64_t>(inputs);
  summary_.all_inputs = static_cast<std::int64_t>(all_inputs);
}

void RunReport::file_done(const FileReport& report) {
  const std::lock_guard lock(mutex_);
  summary_.add(report);
  if (file_ != nullptr) file_->write_line(file_report_line(report));
}

void RunReport::folder_not_listed(const FolderReport& report) {
  const std::lock_guard lock(mutex_);
  ++summary_.folders_not_listed;
  if (file_ != nullptr) file_->write_line(folder_report_line(report));
}

void RunReport::passed_over(const PassedOver& passed) {
  const std::lock_guard lock(mutex_);
  ++summary_.passed_over;
  if (file_ != nullptr) file_->write_line(passed_over_report_line(passed.input, passed.of, passed.reason));
}

void RunReport::finish(double seconds, int exit_status, bool interrupted) {
  const std::lock_guard lock(mutex_);
  write_summary(seconds, exit_status, interrupted);
}

void RunReport::finish_at_once(double seconds, int exit_status) {
  // The report's own line may be under way on another thread, its write
  // held by the system (the summary itself, a slow share): waited for
  // nearly as long as the process is given to end, so that a line that
  // gets through is followed by the summary, or is the summary.
  constexpr int TRIES = 1900;
  for (int tries = 0; tries < TRIES; ++tries) {
    if (mutex_.try_lock()) {
      const std::lock_guard lock(mutex_, std::adopt_lock);
      write_summary(seconds, exit_status, true);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void RunReport::write_summary(double seconds, int exit_status, bool interrupted) {
  if (finished_) return;
  finished_ = true;
  summary_.seconds = seconds;
  summary_.exit_status = exit_status;
  summary_.interrupted = interrupted;
  if (file_ != nullptr) file_->write_line(summary_report_line(summary_));
}

}  // namespace grid2asc::batch
