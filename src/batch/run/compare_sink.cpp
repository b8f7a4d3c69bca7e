#include "batch/run/compare_sink.h"

#include <stdexcept>

#include "compare/difference_text.h"

namespace grid2asc::batch {

using platform::SysError;

namespace {

// What `name` stands for when it is neither a regular file nor a folder (a
// FIFO, a socket, a device), empty otherwise, and when it cannot be told.
// Such a file is never opened: a FIFO's open waits for a writer that may
// never come, and a device such as /dev/zero never ends. A folder is left
// to the open, which refuses it.
std::string special_file_kind(platform::Platform& system, const std::string& name) {
  switch (system.file_status(name.c_str()).kind) {
    case platform::FileKind::fifo: return "a FIFO";
    case platform::FileKind::socket: return "a socket";
    case platform::FileKind::device: return "a device";
    case platform::FileKind::other: return "a file of an unknown kind";
    case platform::FileKind::missing:  // the open tells what is wrong
    case platform::FileKind::regular:
    case platform::FileKind::directory: break;
  }
  return {};
}

}  // namespace

void CompareSink::TextSink::difference(const compare::Difference& difference) {
  if (first_line == 0) first_line = difference.place.line;
  compare::append_difference_text(difference, text);
}

CompareSink::CompareSink(platform::Platform& system, std::string trusted, std::string input,
                         std::int64_t max_differences)
    : system_(system),
      trusted_(std::move(trusted)),
      input_(std::move(input)),
      max_differences_(max_differences) {}

CompareSink::~CompareSink() = default;

// Nothing is written, so no output is ever in the way.
platform::OpenResult CompareSink::open_existing(platform::Access, platform::Share) {
  return platform::OpenResult{-1, SysError::not_found, 0};
}

bool CompareSink::exists() { return false; }

platform::OpenResult CompareSink::create(platform::Access, platform::Share share) {
  // The run's output handle is one of the null device: a handle of the
  // system's own that no other file has, never written to.
  const platform::OpenResult handle =
      system_.open_existing("", platform::Device::null_device, platform::Access::write, share);
  if (handle.error != SysError::none) return handle;

  if (const std::string kind = special_file_kind(system_, trusted_); !kind.empty()) {
    outcome_.failure = trusted_ + ": cannot be read: " + kind + ", not a regular file";
    return handle;
  }
  const platform::OpenResult opened = compare::PlatformFile::open(system_, trusted_);
  if (opened.error == SysError::not_found) {
    missing_ = true;
  } else if (opened.error != SysError::none) {
    outcome_.failure = trusted_ + ": cannot be read: " + system_.describe(opened.code);
  } else {
    trusted_file_.emplace(system_, opened.handle);
    // The reals behind differing values are read from the grid file again,
    // which only a regular file allows: a FIFO's bytes are gone once read.
    if (special_file_kind(system_, input_).empty()) values_.emplace(system_, input_);
    comparer_ = std::make_unique<compare::StreamComparer>(*trusted_file_, values_ ? &*values_ : nullptr,
                                                          texts_, max_differences_);
  }
  return handle;
}

platform::IoResult CompareSink::write(platform::Handle, const unsigned char* data, std::size_t size) {
  if (comparer_) {
    try {
      comparer_->take(data, size);
    } catch (const compare::CompareFailure& failure) {
      outcome_.failure = trusted_ + ": " + failure.what();
      comparer_.reset();
    }
  }
  return platform::IoResult{size, SysError::none, 0};
}

platform::SeekResult CompareSink::seek(platform::Handle handle, std::int64_t offset,
                                       platform::Whence whence) {
  return system_.seek(handle, offset, whence);
}

platform::StatusResult CompareSink::close(platform::Handle handle) { return system_.close(handle); }

platform::StatusResult CompareSink::remove() { return platform::StatusResult{SysError::none, 0}; }

std::string CompareSink::settle(bool converted) {
  if (!converted) return {};
  if (missing_) {
    outcome_.verdict = CompareVerdict::missing;
  } else if (comparer_) {
    try {
      outcome_.result = comparer_->finish();
      outcome_.verdict = outcome_.result.same ? CompareVerdict::same : CompareVerdict::different;
      outcome_.differences = std::move(texts_.text);
      outcome_.first_difference_line = texts_.first_line;
      compare::append_outcome_text(outcome_.result, outcome_.differences);
    } catch (const compare::CompareFailure& failure) {
      outcome_.failure = trusted_ + ": " + failure.what();
    } catch (const std::logic_error& fault) {
      outcome_.failure = std::string("the comparison went wrong: ") + fault.what();
    }
  }
  comparer_.reset();
  values_.reset();
  trusted_file_.reset();
  return {};
}

}  // namespace grid2asc::batch
