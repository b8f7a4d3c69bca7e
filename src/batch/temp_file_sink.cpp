#include "batch/temp_file_sink.h"

#include <filesystem>
#include <system_error>

namespace grid2asc::batch {
namespace {

namespace fs = std::filesystem;

constexpr int MAX_NAME_TRIES = 100;

std::string temporary_name_for(const std::string& output, std::uint32_t process, std::size_t tag,
                               int attempt) {
  std::string name = ".grid2asc-batch-";
  name += std::to_string(process);
  name += '-';
  name += std::to_string(tag);
  if (attempt > 0) {
    name += '-';
    name += std::to_string(attempt);
  }
  name += ".tmp";
  const fs::path folder = fs::path(output).parent_path();
  return folder.empty() ? name : (folder / name).string();
}

}  // namespace

TempFileSink::TempFileSink(platform::Platform& system, std::string output, PlacementRules rules,
                           std::size_t tag)
    : system_(system), output_(std::move(output)), rules_(rules), tag_(tag) {}

platform::OpenResult TempFileSink::open_existing(platform::Access access, platform::Share share) {
  // With --force an output already there is as good as absent: the new one
  // takes its place at the end.
  if (rules_.force) return platform::OpenResult{-1, platform::SysError::not_found, 0};
  return system_.open_existing(output_.c_str(), platform::Device::none, access, share);
}

bool TempFileSink::exists() { return !rules_.force && system_.file_exists(output_.c_str()); }

platform::OpenResult TempFileSink::create(platform::Access access, platform::Share share) {
  platform::OpenResult result;
  for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
    const std::string name = temporary_name_for(output_, system_.process_id(), tag_, attempt);
    result = system_.create_exclusive(name.c_str(), access, share);
    if (result.error == platform::SysError::already_exists) continue;
    if (result.error == platform::SysError::none) {
      temporary_ = name;
      created_ = true;
    }
    return result;
  }
  return result;
}

platform::IoResult TempFileSink::write(platform::Handle handle, const unsigned char* data, std::size_t size) {
  return system_.write(handle, data, size);
}

platform::SeekResult TempFileSink::seek(platform::Handle handle, std::int64_t offset,
                                        platform::Whence whence) {
  return system_.seek(handle, offset, whence);
}

platform::StatusResult TempFileSink::close(platform::Handle handle) { return system_.close(handle); }

platform::StatusResult TempFileSink::remove() {
  if (!created_) return platform::StatusResult{platform::SysError::not_found, 0};
  created_ = false;
  return system_.remove_file(temporary_.c_str());
}

std::string TempFileSink::discard() {
  const std::string name = temporary_;
  const platform::StatusResult removed = remove();
  if (removed.error == platform::SysError::none) return {};
  return "the temporary file " + name + " could not be removed: " + system_.describe(removed.code) +
         "; it is left behind";
}

std::string TempFileSink::place() {
  std::error_code failed;
  const fs::path from(temporary_);
  const fs::path to(output_);
  if (rules_.force) {
    fs::rename(from, to, failed);
  } else {
    // A hard link is made only where no file of that name is there: an
    // output that appeared meanwhile is never replaced.
    fs::create_hard_link(from, to, failed);
    if (!failed) {
      // The output is in place and stays there; a temporary name that
      // cannot be removed is told, and the file counts as failed, so that
      // what is left behind does not go unnoticed.
      const std::string left = discard();
      return left.empty() ? left : output_ + ": put in place, but " + left;
    }
    if (failed == std::errc::file_exists) return appeared_meanwhile();
    // No hard links on this file system: a rename where there is no file.
    failed.clear();
    if (fs::exists(to, failed)) return appeared_meanwhile();
    fs::rename(from, to, failed);
  }
  if (failed) {
    std::string message =
        output_ + ": the converted file " + temporary_ + " could not be renamed: " + failed.message();
    if (const std::string left = discard(); !left.empty()) message += "; " + left;
    return message;
  }
  created_ = false;
  return {};
}

std::string TempFileSink::appeared_meanwhile() {
  std::string message = output_ + ": file already exists (it appeared during the conversion); left as it was";
  if (const std::string left = discard(); !left.empty()) message += "; " + left;
  return message;
}

std::string TempFileSink::settle(bool converted) {
  if (!created_) return {};
  if (converted || rules_.keep_partial) return place();
  return discard();
}

}  // namespace grid2asc::batch
