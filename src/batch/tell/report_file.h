// The file of --report: JSON Lines, one line written whole as each input
// finishes, so that a run that is killed leaves the line of every file it
// finished. Shared by the converting threads.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "batch/model/path_names.h"
#include "batch/tell/error_stream.h"
#include "platform/platform.h"

namespace grid2asc::batch {


// Whether `name` can take the report, found by looking only, before the
// run makes anything: a folder or a file already there refuses it, and so
// does a folder of its that is not there and is none of `to_be_made` (the
// folders the run is to make).
struct ReportCheck {
  std::string refusal;              // empty when it can
  bool in_folder_to_make = false;  // its folder is one of `to_be_made`
};
ReportCheck check_report_name(platform::Platform& system, const std::string& name,
                              const std::vector<std::string>& to_be_made);

class ReportFile {
 public:
  // Creates the file `name` ("-": standard output). A file already there
  // is refused, never replaced; a device, FIFO or socket of that name is
  // written as it is. `error` is empty when the file is open. Standard
  // output is written through `streams` when given, which wipes the
  // progress line before each line and draws it again after, and which
  // tells a write that fails.
  ReportFile(platform::Platform& system, std::string name, ErrorStream* streams = nullptr);
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile();

  // Whether the file was created, and if not, why (a message naming it).
  const std::string& error() const { return error_; }

  // Writes `line`, its line end included, with nothing of another line
  // between its bytes. After a failed write the file takes no more lines.
  void write_line(std::string_view line);

  // Closes the file and removes it, when this made it: the run was refused
  // after all.
  void discard();

  // Closes the file. The first failure of a write or of the close, as a
  // message naming the file; empty when every line was written.
  std::string close();

 private:
  void fail(std::string_view what, int code);

  platform::Platform& system_;
  std::string name_;
  platform::Handle handle_ = -1;
  bool standard_output_ = false;
  bool created_ = false;
  ErrorStream* streams_;
  std::string error_;
  std::mutex mutex_;
};

}  // namespace grid2asc::batch
