#include "batch/tell/report_file.h"

#include "batch/model/path_names.h"

namespace grid2asc::batch {

using platform::SysError;

namespace {

constexpr std::string_view ALREADY_THERE =
    ": the report file is already there (a report never replaces a file: give another name)";

// The refusal of a name already there: a report is never put in the place
// of a file, but a device, a FIFO or a socket (a pipe another program
// reads) is written as it is.
std::string refusal_of(const std::string& name, const platform::FileStatus& status) {
  if (status.kind == platform::FileKind::directory) return name + ": the report file is a folder";
  if (status.kind == platform::FileKind::regular) return name + std::string(ALREADY_THERE);
  return {};
}

// A folder's name with its "." parts and doubled or trailing separators
// left out ("./out/" gives "out"), by its text alone: bytes as they are.
std::string plain_folder(std::string_view name) {
  const bool rooted = !name.empty() && is_path_separator(name.front());
  std::string plain(rooted ? 1 : 0, '/');
  std::size_t at = 0;
  while (at < name.size()) {
    std::size_t end = at;
    while (end < name.size() && !is_path_separator(name[end])) ++end;
    const std::string_view part = name.substr(at, end - at);
    if (!part.empty() && part != ".") {
      if (!plain.empty() && plain.back() != '/') plain += '/';
      plain += part;
    }
    at = end + 1;
  }
  return plain;
}

// Whether two names of folders name one folder by their text alone
// ("out", "./out/").
bool same_folder(std::string_view one, std::string_view other) { return plain_folder(one) == plain_folder(other); }

}  // namespace

ReportCheck check_report_name(platform::Platform& system, const std::string& name,
                              const std::vector<std::string>& to_be_made) {
  if (name == STANDARD_OUTPUT_NAME) return {};
  const platform::FileStatus status = system.file_status(name.c_str());
  if (std::string refused = refusal_of(name, status); !refused.empty()) return {std::move(refused)};
  if (status.kind != platform::FileKind::missing) return {};
  if (status.error != SysError::not_found) {
    return {name + ": report file: cannot look at it: " + system.describe(status.code)};
  }
  if (folder_of(name).empty()) return {};  // in the current folder
  const std::string folder(folder_of(name));
  const platform::FileStatus above = system.file_status(folder.c_str());
  if (above.kind == platform::FileKind::directory) return {};
  for (const std::string& made : to_be_made) {
    if (same_folder(made, folder)) return {{}, true};
  }
  const std::string lead = name + ": the report file's folder " + folder;
  if (above.kind != platform::FileKind::missing) return {lead + " is a file, not a folder"};
  if (above.error != SysError::not_found) return {lead + " cannot be looked at: " + system.describe(above.code)};
  return {lead + " is not there"};
}

ReportFile::ReportFile(platform::Platform& system, std::string name, ErrorStream* streams)
    : system_(system), name_(std::move(name)), streams_(streams) {
  if (name_ == STANDARD_OUTPUT_NAME) {
    handle_ = platform::STDOUT_HANDLE;
    standard_output_ = true;
    return;
  }
  const platform::FileStatus status = system_.file_status(name_.c_str());
  if (std::string refused = refusal_of(name_, status); !refused.empty()) {
    error_ = std::move(refused);
    return;
  }
  const platform::OpenResult opened =
      status.kind == platform::FileKind::missing
          ? system_.create_exclusive(name_.c_str(), platform::Access::write, platform::Share::deny_write)
          : system_.open_existing(name_.c_str(), platform::Device::none, platform::Access::write,
                                  platform::Share::deny_none);
  if (opened.error == SysError::already_exists) {
    error_ = name_ + std::string(ALREADY_THERE);
  } else if (opened.error != SysError::none) {
    fail(status.kind == platform::FileKind::missing ? "cannot create it: " : "cannot open it: ", opened.code);
  } else {
    handle_ = opened.handle;
    created_ = status.kind == platform::FileKind::missing;
  }
}

void ReportFile::discard() {
  const std::lock_guard lock(mutex_);
  if (handle_ < 0 || standard_output_) return;
  system_.close(handle_);
  handle_ = -1;
  if (created_) system_.remove_file(name_.c_str());
}

ReportFile::~ReportFile() {
  if (handle_ >= 0 && !standard_output_) system_.close(handle_);
}

void ReportFile::write_line(std::string_view line) {
  const std::lock_guard lock(mutex_);
  if (handle_ < 0 || !error_.empty()) return;
  // A failure there is the stream's to tell, as that of any output.
  if (standard_output_ && streams_ != nullptr) {
    streams_->output(line);
    return;
  }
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
