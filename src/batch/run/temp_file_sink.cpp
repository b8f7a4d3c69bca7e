#include "batch/run/temp_file_sink.h"

#include "batch/run/make_folders.h"
#include "batch/model/path_names.h"
#include "batch/run/temporary_names.h"

namespace grid2asc::batch {
namespace {

constexpr int MAX_NAME_TRIES = 100;

// A temporary is held against other writers while it is written: so a
// later run's sweep (stale_temporaries.h) tells it from one whose writer
// died, even where process numbers cannot tell (another container's).
platform::Share held_share(platform::Share share) {
  switch (share) {
    case platform::Share::compat:
    case platform::Share::deny_none: return platform::Share::deny_write;
    case platform::Share::deny_read: return platform::Share::deny_read_write;
    default: return share;
  }
}

}  // namespace

TempFileSink::TempFileSink(platform::Platform& system, std::string output, PlacementRules rules,
                           std::size_t tag, const std::atomic<bool>* stop, UnnamedFiles* unnamed)
    : system_(system),
      output_(std::move(output)),
      rules_(rules),
      tag_(tag),
      stop_(stop),
      unnamed_files_(unnamed) {}

TempFileSink::~TempFileSink() { close_held(); }

platform::OpenResult TempFileSink::open_existing(platform::Access access, platform::Share share) {
  // With --force an output already there is as good as absent: the new one
  // takes its place at the end.
  // So is one the plan found missing: a file made there since is never
  // replaced, and is told when the output is put in place.
  if (rules_.force || rules_.planned_absent) return platform::OpenResult{-1, platform::SysError::not_found, 0};
  return system_.open_existing(output_.c_str(), platform::Device::none, access, share);
}

bool TempFileSink::exists() {
  return !rules_.force && !rules_.planned_absent && system_.file_exists(output_.c_str());
}

platform::OpenResult TempFileSink::create(platform::Access access, platform::Share share) {
  if (stopped()) return platform::OpenResult{-1, platform::SysError::other, 0};
  platform::OpenResult result = create_in_folder(access, share);
  // The output's folder is made only once a create finds it missing: the
  // first output of each folder pays for it, the others not at all. A
  // folder that cannot be made is told by the create failing again, in the
  // run's own report.
  if (result.error == platform::SysError::not_found && rules_.make_folders) {
    make_folders(system_, std::string(folder_of(output_)));
    result = create_in_folder(access, share);
  }
  return result;
}

// Tries `make` on this output's temporary names in turn, the next one
// whenever the name is taken; the one made is held for removal and kept.
template <class Make>
auto TempFileSink::under_temporary_name(Make make) -> decltype(make(std::string())) {
  const std::string folder(folder_of(output_));
  const std::string host = system_.host_name();
  const std::uint32_t process = system_.process_id();
  const std::uint64_t start = system_.process_start(process);
  decltype(make(std::string())) result;
  for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
    const std::string name = join_path(folder, temporary_file_name(process, tag_, attempt, host, start));
    held_.hold(name);
    result = make(name);
    if (result.error == platform::SysError::already_exists) continue;
    if (result.error == platform::SysError::none) temporary_ = name;
    break;
  }
  return result;
}

platform::OpenResult TempFileSink::create_in_folder(platform::Access access, platform::Share share) {
  if (unnamed_files_ != nullptr && !unnamed_files_->refused.load(std::memory_order_relaxed)) {
    const std::string folder = folder_to_open(output_);
    const platform::OpenResult made = system_.create_unnamed(folder.c_str(), access);
    if (made.error == platform::SysError::none) {
      unnamed_ = true;
      created_ = true;
      handle_ = made.handle;
      return made;
    }
    if (made.error == platform::SysError::invalid) unnamed_files_->refused.store(true, std::memory_order_relaxed);
    // Refused, or failed: a named temporary, whose create tells the run
    // what is wrong with the folder, as it always has.
  }
  const platform::OpenResult result = under_temporary_name(
      [&](const std::string& name) { return system_.create_exclusive(name.c_str(), access, held_share(share)); });
  if (result.error == platform::SysError::none) created_ = true;
  return result;
}

platform::IoResult TempFileSink::write(platform::Handle handle, const unsigned char* data, std::size_t size) {
  if (stopped()) {
    write_refused_ = true;
    return platform::IoResult{0, platform::SysError::other, 0};
  }
  return system_.write(handle, data, size);
}

platform::SeekResult TempFileSink::seek(platform::Handle handle, std::int64_t offset,
                                        platform::Whence whence) {
  return system_.seek(handle, offset, whence);
}

platform::StatusResult TempFileSink::close(platform::Handle handle) {
  // An output whose every write went through is flushed even when the run
  // was stopped meanwhile: it is put in place and counts converted.
  if (rules_.fsync && !write_refused_) {
    const platform::StatusResult synced = system_.sync_file(handle);
    if (synced.error != platform::SysError::none) {
      flush_failure_ = "could not be flushed to disk: " + system_.describe(synced.code);
    }
  }
  if (unnamed_ && handle == handle_ && created_) {
    handed_back_ = true;
    return {};
  }
  return system_.close(handle);
}

platform::StatusResult TempFileSink::close_held() {
  if (!handed_back_) return {};
  handed_back_ = false;
  return system_.close(handle_);
}

platform::StatusResult TempFileSink::remove() {
  if (!created_) return platform::StatusResult{platform::SysError::not_found, 0};
  created_ = false;
  // An unnamed file goes with its handle; one still open in the run goes
  // at the run's close.
  if (unnamed_) {
    close_held();
    return {};
  }
  return system_.remove_file(temporary_.c_str());
}

std::string TempFileSink::discard() {
  const std::string name = temporary_;
  const platform::StatusResult removed = remove();
  if (removed.error == platform::SysError::none) return {};
  return "the temporary file " + name + " could not be removed: " + system_.describe(removed.code) +
         "; it is left behind";
}

std::string TempFileSink::flush_folder() {
  if (!rules_.fsync) return {};
  const std::string folder = folder_to_open(output_);
  const platform::StatusResult synced = system_.sync_folder(folder.c_str());
  if (synced.error == platform::SysError::none) return {};
  return output_ +
         ": put in place, but its folder could not be flushed to disk: " + system_.describe(synced.code);
}

std::optional<std::string> TempFileSink::place_unnamed() {
  const platform::StatusResult named = system_.name_unnamed(handle_, output_.c_str());
  if (named.error == platform::SysError::none) {
    created_ = false;
    placed_ = true;
    const platform::StatusResult closed = close_held();
    if (closed.error == platform::SysError::none) return flush_folder();
    // Its last bytes may not have reached the file: it failed, and it goes
    // unless --keep-partial keeps what there is.
    std::string message = output_ + ": could not be closed: " + system_.describe(closed.code);
    if (!rules_.keep_partial) {
      placed_ = false;
      const platform::StatusResult removed = system_.remove_file(output_.c_str());
      if (removed.error != platform::SysError::none) {
        message += "; it could not be removed: " + system_.describe(removed.code) + "; it is left behind";
      }
    }
    return message;
  }
  if (named.error != platform::SysError::already_exists) {
    std::string message = output_ + ": the converted file could not be put in place: " + system_.describe(named.code);
    discard();
    return message;
  }
  if (!rules_.force) return appeared_meanwhile();
  // --force: named first as a temporary of its own, then renamed over the
  // output. A process killed in between leaves that temporary, as one
  // without unnamed files would, for the next run to remove.
  const platform::StatusResult moved =
      under_temporary_name([&](const std::string& name) { return system_.name_unnamed(handle_, name.c_str()); });
  if (moved.error != platform::SysError::none) {
    std::string message =
        output_ + ": the converted file could not be given a temporary name: " + system_.describe(moved.code);
    discard();
    return message;
  }
  unnamed_ = false;
  if (const platform::StatusResult closed = close_held(); closed.error != platform::SysError::none) {
    flush_failure_ = "could not be closed: " + system_.describe(closed.code);
  }
  return std::nullopt;
}

std::string TempFileSink::place() {
  if (!flush_failure_.empty()) {
    std::string message = output_ + ": the converted file " + flush_failure_;
    if (const std::string left = discard(); !left.empty()) message += "; " + left;
    return message;
  }
  if (unnamed_) {
    if (std::optional<std::string> placed = place_unnamed()) return *placed;
    if (!flush_failure_.empty()) return place();
  }
  if (rules_.force) {
    const platform::StatusResult renamed = system_.rename_file(temporary_.c_str(), output_.c_str(), true);
    if (renamed.error == platform::SysError::none) {
      created_ = false;
      placed_ = true;
      return flush_folder();
    }
    std::string message = output_ + ": the converted file " + temporary_ +
                          " could not be renamed: " + system_.describe(renamed.code);
    if (const std::string left = discard(); !left.empty()) message += "; " + left;
    return message;
  }
  // A hard link is made only where no file of that name is there: an
  // output that appeared meanwhile is never replaced.
  const platform::StatusResult linked = system_.link_file(temporary_.c_str(), output_.c_str());
  if (linked.error == platform::SysError::none) {
    placed_ = true;
    // The output is in place and stays there; a temporary name that
    // cannot be removed is told, and the file counts as failed, so that
    // what is left behind does not go unnoticed.
    if (const std::string left = discard(); !left.empty()) return output_ + ": put in place, but " + left;
    return flush_folder();
  }
  if (linked.error == platform::SysError::already_exists) return appeared_meanwhile();
  // No hard links here: a rename that does not replace, which the system
  // makes in one step.
  const platform::StatusResult renamed = system_.rename_file(temporary_.c_str(), output_.c_str(), false);
  if (renamed.error == platform::SysError::none) {
    created_ = false;
    placed_ = true;
    return flush_folder();
  }
  if (renamed.error == platform::SysError::already_exists) return appeared_meanwhile();
  std::string message = output_ + ": the converted file " + temporary_ + " could not be put in place: ";
  if (renamed.error == platform::SysError::invalid) {
    message += "no hard link (" + system_.describe(linked.code) +
               ") and no rename that leaves a file made meanwhile alone; --force puts it in place by a "
               "rename that replaces";
  } else {
    message += system_.describe(renamed.code);
  }
  if (const std::string left = discard(); !left.empty()) message += "; " + left;
  return message;
}

std::string TempFileSink::appeared_meanwhile() {
  std::string message = output_ + ": file already exists (it appeared during the conversion); left as it was";
  if (const std::string left = discard(); !left.empty()) message += "; " + left;
  return message;
}

std::string TempFileSink::settle(bool converted) {
  if (!created_) return {};
  // A conversion that reached its end has written every byte: it is put in
  // place even when the run was stopped during its close, its flush or
  // here, so that a file counted converted is a file on disk. One that was
  // stopped part-way goes, whatever --keep-partial says.
  if (converted) return place();
  if (stopped() || !rules_.keep_partial) return discard();
  return place();
}

}  // namespace grid2asc::batch
