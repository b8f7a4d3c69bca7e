// What a run tells as each file ends: its object in the report, its
// failure on standard error, and with --compare its verdict on standard
// output in the order of the list; and the progress line while it goes.
// Everything is read from the files' records.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "batch/model/file_events.h"
#include "batch/model/file_record.h"
#include "batch/model/run_plan.h"
#include "batch/tell/error_stream.h"
#include "batch/tell/run_report.h"

namespace grid2asc::batch {

class RunTelling final : public FileEvents {
 public:
  RunTelling(const RunPlan& plan, const std::vector<FileRecord>& records, ErrorStream& errors,
             RunReport& report);

  bool file_ended(std::size_t index) override;
  void redraw(double seconds) override;

 private:
  void report_file(std::size_t index);
  // The verdicts of the files ended so far, in the list's order.
  bool tell_verdicts(std::size_t ended);

  const RunPlan& plan_;
  const std::vector<FileRecord>& records_;
  ErrorStream& errors_;
  RunReport& report_;
  std::mutex verdict_mutex_;
  std::vector<bool> ended_;  // under verdict_mutex_
  std::size_t next_verdict_ = 0;
};

}  // namespace grid2asc::batch
