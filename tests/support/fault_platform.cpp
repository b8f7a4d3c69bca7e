#include "support/fault_platform.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "support/fault_countdown.h"

namespace grid2asc::testing {
namespace {

using platform::IoResult;
using platform::OpenResult;
using platform::SeekResult;
using platform::StatusResult;
using platform::SysError;

bool on_handle(SysOp op) {
  return op == SysOp::read || op == SysOp::write || op == SysOp::seek || op == SysOp::close ||
         op == SysOp::sync_file;
}

// A fault's name matches the name given, or its last part: the real file
// system is given whole paths.
bool name_matches(const std::string& wanted, const char* name) {
  if (wanted.empty()) return true;
  const std::string_view given = name == nullptr ? std::string_view() : std::string_view(name);
  if (given == wanted) return true;
  return given.size() > wanted.size() && given.ends_with(wanted) &&
         given[given.size() - wanted.size() - 1] == '/';
}

}  // namespace

void FaultPlatform::add_fault(Fault fault) {
  if (fault.op == SysOp::is_terminal || fault.op == SysOp::release) {
    throw std::invalid_argument("add_fault: faults on is_terminal and release are not supported");
  }
  faults_.push_back(std::move(fault));
}

const Fault* FaultPlatform::due(SysOp op, platform::Handle handle, const char* name) {
  const std::optional<Fault> fired = take_due_fault(faults_, [&](const Fault& fault) {
    if (fault.op != op) return false;
    if (on_handle(op)) return fault.handle == ANY_HANDLE || fault.handle == handle;
    return name_matches(fault.name, name);
  });
  if (!fired) return nullptr;
  fired_copy_ = *fired;
  ++fired_;
  return &fired_copy_;
}

IoResult FaultPlatform::read(platform::Handle handle, unsigned char* data, std::size_t size) {
  const Fault* fault = due(SysOp::read, handle, nullptr);
  if (fault == nullptr) return inner_.read(handle, data, size);
  IoResult moved;
  if (fault->transfer > 0) moved = inner_.read(handle, data, std::min(size, fault->transfer));
  if (moved.error != SysError::none) return moved;
  return IoResult{moved.count, fault->error, code_of(*fault)};
}

IoResult FaultPlatform::write(platform::Handle handle, const unsigned char* data, std::size_t size) {
  const Fault* fault = due(SysOp::write, handle, nullptr);
  if (fault == nullptr) return inner_.write(handle, data, size);
  IoResult moved;
  if (fault->transfer > 0) moved = inner_.write(handle, data, std::min(size, fault->transfer));
  if (moved.error != SysError::none) return moved;
  return IoResult{moved.count, fault->error, code_of(*fault)};
}

SeekResult FaultPlatform::seek(platform::Handle handle, std::int64_t offset, platform::Whence whence) {
  const Fault* fault = due(SysOp::seek, handle, nullptr);
  if (fault == nullptr || fault->error == SysError::none) return inner_.seek(handle, offset, whence);
  return SeekResult{0, fault->error, code_of(*fault)};
}

OpenResult FaultPlatform::open_existing(const char* name, platform::Device device, platform::Access access,
                                        platform::Share share) {
  const Fault* fault = due(SysOp::open_existing, -1, name);
  if (fault == nullptr || fault->error == SysError::none)
    return inner_.open_existing(name, device, access, share);
  return OpenResult{-1, fault->error, code_of(*fault)};
}

OpenResult FaultPlatform::open_to_read_at_once(const char* name, platform::Share share) {
  const Fault* fault = due(SysOp::open_existing, -1, name);
  if (fault == nullptr || fault->error == SysError::none) return inner_.open_to_read_at_once(name, share);
  return OpenResult{-1, fault->error, code_of(*fault)};
}

OpenResult FaultPlatform::create_exclusive(const char* name, platform::Access access, platform::Share share) {
  const Fault* fault = due(SysOp::create_exclusive, -1, name);
  if (fault == nullptr || fault->error == SysError::none) return inner_.create_exclusive(name, access, share);
  return OpenResult{-1, fault->error, code_of(*fault)};
}

bool FaultPlatform::file_exists(const char* name) {
  const Fault* fault = due(SysOp::file_exists, -1, name);
  if (fault == nullptr || fault->error == SysError::none) return inner_.file_exists(name);
  return false;
}

StatusResult FaultPlatform::close(platform::Handle handle) {
  const Fault* fault = due(SysOp::close, handle, nullptr);
  // The handle is gone whatever the close says, as on POSIX.
  const StatusResult closed = inner_.close(handle);
  if (fault == nullptr || fault->error == SysError::none) return closed;
  return StatusResult{fault->error, code_of(*fault)};
}

StatusResult FaultPlatform::remove_file(const char* name) {
  const Fault* fault = due(SysOp::remove_file, -1, name);
  if (fault == nullptr || fault->error == SysError::none) return inner_.remove_file(name);
  return StatusResult{fault->error, code_of(*fault)};
}

platform::FileStatus FaultPlatform::file_status(const char* name) {
  const Fault* fault = due(SysOp::file_status, -1, name);
  if (fault == nullptr || fault->error == SysError::none) return inner_.file_status(name);
  return platform::FileStatus{platform::FileKind::missing, 0, 0, 0, fault->error, code_of(*fault)};
}

StatusResult FaultPlatform::link_file(const char* existing, const char* new_name) {
  const Fault* fault = due(SysOp::link_file, -1, new_name);
  if (fault == nullptr || fault->error == SysError::none) return inner_.link_file(existing, new_name);
  return StatusResult{fault->error, code_of(*fault)};
}

OpenResult FaultPlatform::create_unnamed(const char* folder, platform::Access access) {
  const Fault* fault = due(SysOp::create_unnamed, -1, folder);
  if (fault == nullptr || fault->error == SysError::none) return inner_.create_unnamed(folder, access);
  return OpenResult{-1, fault->error, code_of(*fault)};
}

StatusResult FaultPlatform::name_unnamed(platform::Handle handle, const char* name) {
  const Fault* fault = due(SysOp::name_unnamed, -1, name);
  if (fault == nullptr || fault->error == SysError::none) return inner_.name_unnamed(handle, name);
  return StatusResult{fault->error, code_of(*fault)};
}

StatusResult FaultPlatform::rename_file(const char* from, const char* to, bool replace) {
  const Fault* fault = due(SysOp::rename_file, -1, to);
  if (fault == nullptr || fault->error == SysError::none) return inner_.rename_file(from, to, replace);
  return StatusResult{fault->error, code_of(*fault)};
}

StatusResult FaultPlatform::make_folder(const char* name) {
  const Fault* fault = due(SysOp::make_folder, -1, name);
  if (fault == nullptr || fault->error == SysError::none) return inner_.make_folder(name);
  return StatusResult{fault->error, code_of(*fault)};
}

platform::FolderListing FaultPlatform::list_folder(const char* name) {
  const Fault* fault = due(SysOp::list_folder, -1, name);
  if (fault == nullptr || fault->error == SysError::none) return inner_.list_folder(name);
  return platform::FolderListing{{}, fault->error, code_of(*fault)};
}

StatusResult FaultPlatform::sync_file(platform::Handle handle) {
  const Fault* fault = due(SysOp::sync_file, handle, nullptr);
  if (fault == nullptr || fault->error == SysError::none) return inner_.sync_file(handle);
  return StatusResult{fault->error, code_of(*fault)};
}

StatusResult FaultPlatform::sync_folder(const char* name) {
  const Fault* fault = due(SysOp::sync_folder, -1, name);
  if (fault == nullptr || fault->error == SysError::none) return inner_.sync_folder(name);
  return StatusResult{fault->error, code_of(*fault)};
}

void* FaultPlatform::allocate(std::size_t size) {
  const Fault* fault = due(SysOp::allocate, -1, nullptr);
  if (fault != nullptr) return nullptr;
  return inner_.allocate(size);
}

char* FaultPlatform::copy_environment() {
  // The copy's memory counts as an allocation, as it is one.
  const Fault* fault = due(SysOp::allocate, -1, nullptr);
  if (fault != nullptr) return nullptr;
  return inner_.copy_environment();
}

#if !defined(_WIN32)

const CallFault* FaultCalls::due(PosixCall call, int fd) {
  ++counts_[static_cast<int>(call)];
  const std::optional<CallFault> fired = take_due_fault(faults_, [&](const CallFault& fault) {
    return fault.call == call && (fault.fd < 0 || fd < 0 || fault.fd == fd);
  });
  if (!fired) return nullptr;
  fired_copy_ = *fired;
  ++fired_;
  return &fired_copy_;
}

ssize_t FaultCalls::read(int fd, void* data, std::size_t size) {
  const CallFault* fault = due(PosixCall::read, fd);
  if (fault == nullptr) return PosixCalls::read(fd, data, size);
  if (fault->error == 0) return PosixCalls::read(fd, data, std::min(size, fault->transfer));
  errno = fault->error;
  return -1;
}

ssize_t FaultCalls::write(int fd, const void* data, std::size_t size) {
  const CallFault* fault = due(PosixCall::write, fd);
  if (fault == nullptr) return PosixCalls::write(fd, data, size);
  if (fault->error == 0) return PosixCalls::write(fd, data, std::min(size, fault->transfer));
  errno = fault->error;
  return -1;
}

// The calls below either fail with the fault's errno without doing anything,
// or are the real call.
#define GRID2ASC_FAULT_OR_REAL(call_kind, fd, real_call) \
  do {                                                   \
    if (const CallFault* fault = due(call_kind, fd)) {   \
      errno = fault->error;                              \
      return -1;                                         \
    }                                                    \
    return real_call;                                    \
  } while (false)

int FaultCalls::open(const char* path, int flags, mode_t mode) {
  GRID2ASC_FAULT_OR_REAL(PosixCall::open, -1, PosixCalls::open(path, flags, mode));
}

int FaultCalls::close(int fd) {
  // A failing close has still released the descriptor, as Linux does.
  if (const CallFault* fault = due(PosixCall::close, fd)) {
    PosixCalls::close(fd);
    errno = fault->error;
    return -1;
  }
  return PosixCalls::close(fd);
}

off_t FaultCalls::lseek(int fd, off_t offset, int whence) {
  GRID2ASC_FAULT_OR_REAL(PosixCall::lseek, fd, PosixCalls::lseek(fd, offset, whence));
}

int FaultCalls::fstat(int fd, struct ::stat* info) {
  GRID2ASC_FAULT_OR_REAL(PosixCall::fstat, fd, PosixCalls::fstat(fd, info));
}

int FaultCalls::fcntl(int fd, int command, int argument) {
  GRID2ASC_FAULT_OR_REAL(PosixCall::fcntl, fd, PosixCalls::fcntl(fd, command, argument));
}

int FaultCalls::flock(int fd, int operation) {
  GRID2ASC_FAULT_OR_REAL(PosixCall::flock, fd, PosixCalls::flock(fd, operation));
}

int FaultCalls::poll(struct ::pollfd* fds, unsigned long count, int timeout) {
  GRID2ASC_FAULT_OR_REAL(PosixCall::poll, -1, PosixCalls::poll(fds, count, timeout));
}

int FaultCalls::unlink(const char* path) {
  GRID2ASC_FAULT_OR_REAL(PosixCall::unlink, -1, PosixCalls::unlink(path));
}

int FaultCalls::stat(const char* path, struct ::stat* info) {
  GRID2ASC_FAULT_OR_REAL(PosixCall::stat, -1, PosixCalls::stat(path, info));
}

#undef GRID2ASC_FAULT_OR_REAL

#endif

}  // namespace grid2asc::testing
