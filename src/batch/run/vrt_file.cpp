#include "batch/run/vrt_file.h"

#include <filesystem>

namespace grid2asc::batch {
namespace {

namespace fs = std::filesystem;

using conversion::RECORD_LENGTH;
using platform::SysError;

bool climbs(const fs::path& path) {
  for (const fs::path& part : path) {
    if (part == "..") return true;
  }
  return false;
}

// The folder a relative name is taken from, normalised; "." for the
// current one.
fs::path folder_of(const fs::path& name) {
  fs::path folder = name.parent_path().lexically_normal();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

VrtSource vrt_source(const std::string& input, const std::string& vrt, const std::string& current_folder) {
  const fs::path input_path(input);
  if (input_path.is_absolute()) return {input_path.lexically_normal().string(), false};
  const fs::path vrt_folder = folder_of(fs::path(vrt));
  const fs::path input_name = input_path.lexically_normal();
  // Both named from the current folder, and the VRT's folder not above it:
  // the way from one to the other is in the names.
  if (!vrt_folder.is_absolute() && !climbs(vrt_folder)) {
    const fs::path relative = input_name.lexically_relative(vrt_folder);
    if (!relative.empty()) return {relative.generic_string(), true};
  }
  return {(fs::path(current_folder) / input_name).lexically_normal().string(), false};
}

VrtOutcome write_vrt(platform::Platform& system, const std::string& input, const std::string& vrt,
                     const VrtSource& source, OutputSink& sink) {
  VrtOutcome outcome;
  const auto failed = [&](const std::string& what) {
    outcome.failure = input + ": no VRT written: " + what;
    return outcome;
  };
  const platform::OpenResult opened = system.open_existing(
      input.c_str(), platform::Device::none, platform::Access::read, platform::Share::deny_none);
  if (opened.error != SysError::none) return failed("cannot open it: " + system.describe(opened.code));
  unsigned char record[RECORD_LENGTH];
  std::size_t got = 0;
  std::string read_failure;
  while (got < RECORD_LENGTH) {
    const platform::IoResult read = system.read(opened.handle, record + got, RECORD_LENGTH - got);
    if (read.error != SysError::none) read_failure = "read failed: " + system.describe(read.code);
    if (read.error != SysError::none || read.count == 0) break;
    got += read.count;
  }
  const platform::SeekResult end = system.seek(opened.handle, 0, platform::Whence::end);
  system.close(opened.handle);
  outcome.bytes_read = static_cast<std::int64_t>(got);
  if (!read_failure.empty()) return failed(read_failure);
  if (got < RECORD_LENGTH) {
    return failed("it holds " + std::to_string(got) + " bytes, fewer than its header record's " +
                  std::to_string(RECORD_LENGTH));
  }
  if (end.error != SysError::none) return failed("its size is unknown: " + system.describe(end.code));

  const conversion::GridHeader header = decode_grid_header(record);
  if (const std::string reason = undescribable(header, end.position); !reason.empty()) return failed(reason);
  if (const std::string reason = unwritable_in_vrt(source.name); !reason.empty()) return failed(reason);
  if (sink.exists()) return failed(vrt + ": file already exists");

  const std::string text = vrt_text(header, source);
  const platform::OpenResult created = sink.create(platform::Access::write, platform::Share::deny_write);
  if (created.error != SysError::none) {
    return failed(vrt + ": cannot create it: " + system.describe(created.code));
  }
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t written = 0;
  std::string write_failure;
  while (written < text.size()) {
    const platform::IoResult wrote = sink.write(created.handle, data + written, text.size() - written);
    if (wrote.error != SysError::none || wrote.count == 0) {
      write_failure = vrt + ": write failed: " + system.describe(wrote.code);
      break;
    }
    written += wrote.count;
  }
  const platform::StatusResult closed = sink.close(created.handle);
  if (write_failure.empty() && closed.error != SysError::none) {
    write_failure = vrt + ": close failed: " + system.describe(closed.code);
  }
  const std::string settled = sink.settle(write_failure.empty());
  if (!write_failure.empty()) return failed(settled.empty() ? write_failure : write_failure + "; " + settled);
  if (!settled.empty()) return failed(settled);
  outcome.written = true;
  outcome.bytes_written = static_cast<std::int64_t>(written);
  outcome.rows = header.row_count;
  return outcome;
}

}  // namespace grid2asc::batch
