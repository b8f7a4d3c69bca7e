#include "batch/report_file.h"

namespace grid2asc::batch {

using platform::SysError;

ReportFile::ReportFile(platform::Platform& system, std::string name, bool replace)
    : system_(system), name_(std::move(name)) {
  platform::OpenResult created =
      system_.create_exclusive(name_.c_str(), platform::Access::write, platform::Share::deny_write);
  if (created.error == SysError::already_exists && replace) {
    const platform::StatusResult removed = system_.remove_file(name_.c_str());
    if (removed.error != SysError::none) {
      fail("cannot replace it: ", removed.code);
      return;
    }
    created = system_.create_exclusive(name_.c_str(), platform::Access::write, platform::Share::deny_write);
  }
  if (created.error == SysError::already_exists) {
    error_ = name_ + ": the report file is already there (--force replaces it)";
  } else if (created.error != SysError::none) {
    fail("cannot create it: ", created.code);
  } else {
    handle_ = created.handle;
  }
}

ReportFile::~ReportFile() {
  if (handle_ >= 0) system_.close(handle_);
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
  if (handle_ >= 0) {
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
