// --report for one run: each input's object written as it finishes, the
// counts added up as they come, and the summary at the end. Shared by the
// converting threads.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/model/compare_outcome.h"
#include "batch/model/file_outcome.h"
#include "batch/model/file_progress.h"
#include "batch/model/file_job.h"
#include "batch/tell/report_file.h"
#include "batch/tell/report_lines.h"
#include "batch/model/shard.h"
#include "batch/model/vrt_outcome.h"
#include "batch/model/passed_over.h"

namespace grid2asc::batch {

// What one input came to, for its object.
struct FinishedFile {
  const FileJob* job = nullptr;
  const FileOutcome* outcome = nullptr;
  const FileProgress* progress = nullptr;
  double seconds = 0;
  bool skipped = false;                      // --skip-existing found its output there
  bool converts = true;                      // an ASCII output was to be written
  const std::string* trusted = nullptr;      // with --compare, the trusted file
  const CompareOutcome* compared = nullptr;  // with --compare
  const std::string* vrt = nullptr;          // with --vrt, the VRT file
  const VrtOutcome* vrt_outcome = nullptr;   // with --vrt, once written or failed
};

FileReport file_report_of(const FinishedFile& file);

// The objects of the files in DIR that no input maps to (UnmatchedFiles),
// each named as DIR's file.
std::vector<FileReport> extra_file_reports(const std::vector<std::string>& extra);

class RunReport {
 public:
  // `file` is the open report file, null when there is none: then nothing
  // is written. `inputs` is this run's count, `all_inputs` the whole list's.
  RunReport(ReportFile* file, std::optional<Shard> shard, std::size_t inputs, std::size_t all_inputs);

  void file_done(const FileReport& report);
  void folder_not_listed(const FolderReport& report);
  // A file found in a tree that is no input, before any input is done.
  void passed_over(const PassedOver& passed);
  // The summary, written once the run is over. Only the first call of
  // this or of finish_at_once writes it.
  void finish(double seconds, int exit_status, bool interrupted);
  // The summary of a process that ends at once (a second interrupt), of
  // the files reported so far, from another thread than the run's: given
  // up when a line being written holds the report for nearly two seconds,
  // the most a process that ends at once is given.
  void finish_at_once(double seconds, int exit_status);

 private:
  void write_summary(double seconds, int exit_status, bool interrupted);

  ReportFile* file_;
  ReportSummary summary_;
  bool finished_ = false;  // under mutex_
  std::mutex mutex_;
};

}  // namespace grid2asc::batch
