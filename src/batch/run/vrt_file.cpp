#include "batch/run/vrt_file.h"

#include <filesystem>

#include "batch/model/input_kind.h"

namespace grid2asc::batch {
namespace {

namespace fs = std::filesystem;

using conversion::RECORD_LENGTH;
using platform::SysError;

// Names are held as UTF-8 on every system, and the VRT carries them so.
// A path made of a plain string would take the bytes in the ANSI code page
// on Windows and give them back as UTF-8: encoded twice.
fs::path path_of(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

std::string name_of(const std::u8string& text) { return std::string(text.begin(), text.end()); }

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

VrtSource source_of(const std::string& input, const std::string& vrt, const std::string& current_folder) {
  const fs::path input_path = path_of(input);
  if (input_path.is_absolute()) return {name_of(input_path.lexically_normal().u8string()), false};
  const fs::path vrt_folder = folder_of(path_of(vrt));
  const fs::path input_name = input_path.lexically_normal();
  // Both named from the current folder, and the VRT's folder not above it:
  // the way from one to the other is in the names.
  if (!vrt_folder.is_absolute() && !climbs(vrt_folder)) {
    const fs::path relative = input_name.lexically_relative(vrt_folder);
    if (!relative.empty()) return {name_of(relative.generic_u8string()), true};
  }
  return {name_of((path_of(current_folder) / input_name).lexically_normal().u8string()), false};
}

}  // namespace

VrtSource vrt_source(const std::string& input, const std::string& vrt, const std::string& current_folder) {
  try {
    return source_of(input, vrt, current_folder);
  } catch (const std::exception&) {
    // A name that is no text (a Windows name with a lone half of a
    // surrogate pair) cannot be worked out as a path: it is given whole.
    return {input, false};
  }
}

namespace {

// The input's header record and its size, or why they could not be had.
struct HeaderRead {
  unsigned char record[RECORD_LENGTH];
  std::int64_t bytes_read = 0;
  std::int64_t size = 0;
  std::string failure;
};

void read_header(platform::Platform& system, const std::string& input, HeaderRead& read) {
  // Opened as the conversion opens it: without waiting, and refused when it
  // is no regular file, whatever the plan saw by its name.
  const platform::OpenResult opened = system.open_to_read_at_once(input.c_str(), platform::Share::deny_none);
  if (opened.error != SysError::none) {
    read.failure = "cannot open it: " + system.describe(opened.code);
    return;
  }
  if (refused_input_kind(opened.kind)) {
    system.close(opened.handle);
    const std::string refusal = input_kind_refusal(input, opened.kind);
    read.failure = refusal.substr(input.size() + 2);
    return;
  }
  std::size_t got = 0;
  std::string read_failure;
  while (got < RECORD_LENGTH) {
    const platform::IoResult result = system.read(opened.handle, read.record + got, RECORD_LENGTH - got);
    if (result.error != SysError::none) read_failure = "read failed: " + system.describe(result.code);
    if (result.error != SysError::none || result.count == 0) break;
    got += result.count;
  }
  const platform::SeekResult end = system.seek(opened.handle, 0, platform::Whence::end);
  system.close(opened.handle);
  read.bytes_read = static_cast<std::int64_t>(got);
  if (!read_failure.empty()) {
    read.failure = read_failure;
  } else if (got < RECORD_LENGTH) {
    read.failure = "it holds " + std::to_string(got) + " bytes, fewer than its header record's " +
                   std::to_string(RECORD_LENGTH);
  } else if (end.error != SysError::none) {
    read.failure = "its size is unknown: " + system.describe(end.code);
  }
  read.size = end.position;
}

// Writes `text` as the VRT `vrt` into `sink` and settles it: what went
// wrong, or empty.
std::string write_text(platform::Platform& system, const std::string& vrt, const std::string& text,
                       OutputSink& sink) {
  const platform::OpenResult created = sink.create(platform::Access::write, platform::Share::deny_write);
  if (created.error != SysError::none) return vrt + ": cannot create it: " + system.describe(created.code);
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
  if (!write_failure.empty()) return settled.empty() ? write_failure : write_failure + "; " + settled;
  return settled;
}

}  // namespace

VrtOutcome write_vrt(platform::Platform& system, const std::string& input, const std::string& vrt,
                     const VrtSource& source, OutputSink& sink) {
  VrtOutcome outcome;
  const auto failed = [&](const std::string& what) {
    outcome.failure = input + ": no VRT written: " + what;
    return outcome;
  };
  HeaderRead read;
  read_header(system, input, read);
  outcome.bytes_read = read.bytes_read;
  if (!read.failure.empty()) return failed(read.failure);

  const conversion::GridHeader header = decode_grid_header(read.record);
  if (const std::string reason = undescribable(header, read.size); !reason.empty()) return failed(reason);
  if (const std::string reason = unwritable_in_vrt(source.name); !reason.empty()) return failed(reason);
  if (sink.exists()) return failed(vrt + ": file already exists");

  const std::string text = vrt_text(header, source);
  if (const std::string failure = write_text(system, vrt, text, sink); !failure.empty()) return failed(failure);
  outcome.written = true;
  outcome.bytes_written = static_cast<std::int64_t>(text.size());
  outcome.rows = header.row_count;
  return outcome;
}

}  // namespace grid2asc::batch
