#include "batch/tell/report_file.h"

namespace grid2asc::batch {

using platform::SysError;

ReportFile::ReportFile(platform::Platform& system, std::string name)
    : system_(system), name_(std::move(name)) {
  if (name_ == STANDARD_OUTPUT_NAME) {
    handle_ = platform::STDOUT_HANDLE;
    standard_output_ = true;
    return;
  }
  // A report is never put in the place of a file: a name already there is
  // refused, but a device, a FIFO or a socket (a pipe another program
  // reads) is written as it is.
  const platform::FileStatus status = system_.file_status(name_.c_str());
  if (status.kind == platform::FileKind::directory) {
    error_ = name_ + ": the report file is a folder";
    return;
  }
  if (status.kind == platform::FileKind::regular) {
    error_ = name_ + ": the report file is already there (a report never replaces a file: give another name)";
    return;
  }
  const platform::OpenResult opened =
      status.kind == platform::FileKind::missing
          ? system_.create_exclusive(name_.c_str(), platform::Access::write, platform::Share::deny_write)
          : system_.open_existing(name_.c_str(), platform::Device::none, platform::Access::write,
                                  platform::Share::deny_none);
  if (opened.error == SysError::already_exists) {
    error_ = name_ + ": the report file is already there (a report never replaces a file: give another name)";
  } else if (opened.error != SysError::none) {
    fail(status.kind == platform::FileKind::missing ? "cannot create it: " : "cannot open it: ", opened.code);
  } else {
    handle_ = opened.handle;
  }
}

ReportFile::~ReportFile() {
  if (handle_ >= 0 && !standard_output_) system_.close(handle_);
}

void ReportFile::write_line(std::string_view line) {
  const std::lock_guard lock(mutex_);
  if (handle_ < 0 || !error_.empty()) return;
  const auto* data = reinterpret_cast<const unsigned char*>(line.data());
  std::size_t done = 0;
  while (done < line.size()) {
    const platform::IoResult written = system_.write(handle_, data + done, line.size() - done);
    if (written.error != SysError::none || written.count == 0) {
      fail("write failed: ", written.error == SysError::none ? 0 : written.code);
      return;
    }
    done += written.count;
  }
}

std::string ReportFile::close() {
  const std::lock_guard lock(mutex_);
  if (handle_ >= 0 && !standard_output_) {
    const platform::StatusResult closed = system_.close(handle_);
    handle_ = -1;
    if (closed.error != SysError::none && error_.empty()) fail("close failed: ", closed.code);
  }
  return error_;
}

void ReportFile::fail(std::string_view what, int code) {
  error_ = name_ + ": report file: " + std::string(what) +
           (code != 0 ? system_.describe(code) : std::string("nothing written"));
}

}  // namespace grid2asc::batch
