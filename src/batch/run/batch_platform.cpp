#include "batch/run/batch_platform.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "batch/model/input_kind.h"
#include "conversion/grid_header.h"
#include "conversion/little_endian.h"

namespace grid2asc::batch {
namespace {

using platform::Handle;
using platform::SysError;

// Where the header record holds the row count: the header's fields lie in
// the record as in GridHeader, one after the other. For the progress only;
// the run reads the header itself.
constexpr std::size_t ROW_COUNT_OFFSET = offsetof(conversion::GridHeader, row_count);
constexpr auto RECORD_LENGTH = static_cast<std::int64_t>(conversion::RECORD_LENGTH);

// The input's reads from the system: past a few hundred KiB a larger read
// costs no less a byte.
constexpr std::size_t READ_AHEAD_SIZE = std::size_t{1} << 20;
constexpr std::size_t SMALLEST_AHEAD_SIZE = 4096;

// A block for an input of `size` bytes (-1: not known): the whole of it
// and one byte more, so that one read brings all of a small file, in a
// block the heap gives without a call to the system; never past the
// read-ahead size.
std::size_t ahead_size_for(std::int64_t size) {
  if (size < 0 || static_cast<std::uint64_t>(size) >= READ_AHEAD_SIZE) return READ_AHEAD_SIZE;
  return std::max<std::size_t>(SMALLEST_AHEAD_SIZE, static_cast<std::size_t>(size) + 1);
}

}  // namespace

BatchPlatform::BatchPlatform(platform::Platform& system, const TypedName& name, std::string input,
                             OutputSink& sink, FileProgress& progress, std::int64_t planned_size)
    : system_(system),
      name_(name),
      input_(std::move(input)),
      sink_(sink),
      progress_(progress),
      ahead_size_(ahead_size_for(planned_size)),
      planned_regular_(planned_size >= 0),
      one_call_at_a_time_(!system.takes_calls_at_once()) {
  typed_line_ = name_.typed + "\n";
}

std::unique_lock<std::mutex> BatchPlatform::hold_system() {
  if (!one_call_at_a_time_) return {};
  return std::unique_lock(system_mutex_);
}

void BatchPlatform::count_input(std::size_t count, const unsigned char* data) {
  if (input_position_ == 0 && count >= ROW_COUNT_OFFSET + 4) {
    progress_.row_count.store(
        static_cast<std::int32_t>(conversion::little_endian_u32(data + ROW_COUNT_OFFSET)),
        std::memory_order_relaxed);
  }
  input_position_ += static_cast<std::int64_t>(count);
  input_read_ += static_cast<std::int64_t>(count);
  progress_.input_bytes.store(input_read_, std::memory_order_relaxed);
  const std::int64_t rows = std::max<std::int64_t>(0, input_position_ / RECORD_LENGTH - 1);
  progress_.rows_done.store(rows, std::memory_order_relaxed);
}

platform::IoResult BatchPlatform::read(Handle handle, unsigned char* data, std::size_t size) {
  if (handle == platform::STDIN_HANDLE) {
    const std::size_t count = std::min(size, typed_line_.size() - typed_taken_);
    std::memcpy(data, typed_line_.data() + typed_taken_, count);
    typed_taken_ += count;
    return platform::IoResult{count, SysError::none, 0};
  }
  if (handle == input_handle_) {
    const platform::IoResult result = read_input(handle, data, size);
    count_input(result.count, data);
    return result;
  }
  const auto lock = hold_system();
  return system_.read(handle, data, size);
}

platform::IoResult BatchPlatform::read_input(Handle handle, unsigned char* data, std::size_t size) {
  if (ahead_taken_ == ahead_fill_) {
    if (!ahead_) ahead_.reset(new unsigned char[ahead_size_]);
    ahead_fill_ = 0;
    ahead_taken_ = 0;
    // An end of the file or a failure comes back to the run's read that
    // meets it, at the same byte as the run's own read would.
    platform::IoResult result;
    {
      const auto lock = hold_system();
      result = system_.read(handle, ahead_.get(), ahead_size_);
    }
    if (result.error != SysError::none || result.count == 0) return result;
    ahead_fill_ = result.count;
  }
  const std::size_t count = std::min(size, ahead_fill_ - ahead_taken_);
  std::memcpy(data, ahead_.get() + ahead_taken_, count);
  ahead_taken_ += count;
  return platform::IoResult{count, SysError::none, 0};
}

platform::IoResult BatchPlatform::write(Handle handle, const unsigned char* data, std::size_t size) {
  if (handle == platform::STDOUT_HANDLE) return platform::IoResult{size, SysError::none, 0};
  if (handle == platform::STDERR_HANDLE) {
    report_.append(reinterpret_cast<const char*>(data), size);
    return platform::IoResult{size, SysError::none, 0};
  }
  const auto lock = hold_system();
  if (handle == output_handle_) {
    const platform::IoResult result = sink_.write(handle, data, size);
    progress_.output_bytes.fetch_add(static_cast<std::int64_t>(result.count), std::memory_order_relaxed);
    return result;
  }
  return system_.write(handle, data, size);
}

platform::SeekResult BatchPlatform::seek(Handle handle, std::int64_t offset, platform::Whence whence) {
  if (handle == platform::STDIN_HANDLE) return platform::SeekResult{0, SysError::invalid, 0};
  const auto lock = hold_system();
  if (handle == output_handle_) return sink_.seek(handle, offset, whence);
  if (handle != input_handle_) return system_.seek(handle, offset, whence);
  // The system's position is past what the run has taken of the block.
  const auto unread = static_cast<std::int64_t>(ahead_fill_ - ahead_taken_);
  const platform::SeekResult result =
      system_.seek(handle, whence == platform::Whence::current ? offset - unread : offset, whence);
  if (result.error == SysError::none) {
    input_position_ = result.position;
    ahead_fill_ = 0;
    ahead_taken_ = 0;
  }
  return result;
}

// The run's console is no terminal: the typed line comes as from a pipe.
bool BatchPlatform::is_terminal(Handle) { return false; }

platform::OpenResult BatchPlatform::open_existing(const char* name, platform::Device device,
                                                  platform::Access access, platform::Share share) {
  const auto lock = hold_system();
  if (device == platform::Device::none && name == name_.input_name) {
    // The run asks for reading and writing first; the batch only reads, so
    // it opens for reading alone, which fails where reading and writing
    // would, for the same reason, and raises no close-after-write event
    // for those who watch the file. The run's last resort, write-only, is
    // left as it is, so that its report is grid2asc's.
    if (refused_kind_ != platform::FileKind::missing) return platform::OpenResult{-1, SysError::access_denied, 0};
    platform::OpenResult result =
        access == platform::Access::write ? system_.open_existing(input_.c_str(), device, access, share)
                                          : system_.open_to_read_at_once(input_.c_str(), share);
    // What was opened may not be what the plan saw by the name: a name
    // replaced meanwhile by a FIFO or a link to a device is refused as
    // the plan would have refused it.
    if (result.error == SysError::none && refused_input_kind(result.kind)) {
      refused_kind_ = result.kind;
      system_.close(result.handle);
      return platform::OpenResult{-1, SysError::access_denied, 0};
    }
    if (result.error == SysError::none) {
      input_handle_ = result.handle;
      input_position_ = 0;
      ahead_fill_ = 0;
      ahead_taken_ = 0;
    }
    return result;
  }
  if (device == platform::Device::none && name == name_.output_name)
    return sink_.open_existing(access, share);
  // The run opens nothing else.
  return platform::OpenResult{-1, SysError::not_found, 0};
}

platform::OpenResult BatchPlatform::create_exclusive(const char* name, platform::Access access,
                                                     platform::Share share) {
  const auto lock = hold_system();
  if (name != name_.output_name) return platform::OpenResult{-1, SysError::access_denied, 0};
  const platform::OpenResult result = sink_.create(access, share);
  if (result.error == SysError::none) output_handle_ = result.handle;
  return result;
}

bool BatchPlatform::file_exists(const char* name) {
  const auto lock = hold_system();
  if (name == name_.input_name) return planned_regular_ || system_.file_exists(input_.c_str());
  if (name == name_.output_name) return sink_.exists();
  return false;
}

bool BatchPlatform::names_pipe(const char* name) {
  const auto lock = hold_system();
  // A name the plan found a regular file under is opened as one; what the
  // open finds there is checked on its handle all the same.
  return name == name_.input_name && !planned_regular_ && system_.names_pipe(input_.c_str());
}

platform::StatusResult BatchPlatform::close(Handle handle) {
  const auto lock = hold_system();
  if (handle == output_handle_) {
    output_handle_ = -1;
    return sink_.close(handle);
  }
  if (handle == input_handle_) input_handle_ = -1;
  return system_.close(handle);
}

platform::StatusResult BatchPlatform::remove_file(const char* name) {
  const auto lock = hold_system();
  if (name == name_.output_name) return sink_.remove();
  return platform::StatusResult{SysError::access_denied, 0};
}

void* BatchPlatform::allocate(std::size_t size) {
  const auto lock = hold_system();
  return system_.allocate(size);
}

void BatchPlatform::release(void* block) {
  const auto lock = hold_system();
  system_.release(block);
}

// The run takes no command-line argument: a blank name never reaches it.
platform::CommandLine BatchPlatform::command_line() { return platform::CommandLine{}; }

std::vector<std::string> BatchPlatform::environment() {
  const auto lock = hold_system();
  return system_.environment();
}

std::uint32_t BatchPlatform::process_id() {
  const auto lock = hold_system();
  return system_.process_id();
}

std::string BatchPlatform::describe(int code) {
  const auto lock = hold_system();
  return system_.describe(code);
}

}  // namespace grid2asc::batch
