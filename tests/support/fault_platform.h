// Fault injection around a real platform.
//
// FaultPlatform wraps any platform, the real one of the machine included:
// each call first asks the faults due on it, then, when none fires, calls
// the wrapped platform. A fault is described as for the in-memory platform
// (support/memory_platform.h: the operation, how many matching calls pass
// first, transient or persistent, the failure kind and error number to give,
// the bytes a failing read or write really moves), so the same tests can be
// run over the fake file system and over the real one.
//
// FaultCalls goes one floor lower, on POSIX: it is a system-call table for
// the POSIX platform that makes one named system call fail with the errno
// given, or move fewer bytes, before the real calls do the work. So the
// platform's own retries, waits and clean-up run with real system calls
// beneath them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/memory_platform.h"

#if !defined(_WIN32)
#include "platform/posix_platform.h"
#endif

namespace grid2asc::testing {

class FaultPlatform final : public platform::Platform {
 public:
  explicit FaultPlatform(platform::Platform& inner) : inner_(inner) {}

  // Faults on is_terminal and release are refused (they cannot fail).
  void add_fault(Fault fault);
  // How many faults have fired so far.
  int fired() const { return fired_; }

  platform::IoResult read(platform::Handle handle, unsigned char* data, std::size_t size) override;
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override;
  platform::SeekResult seek(platform::Handle handle, std::int64_t offset, platform::Whence whence) override;
  bool is_terminal(platform::Handle handle) override { return inner_.is_terminal(handle); }
  bool input_waiting(platform::Handle handle) override { return inner_.input_waiting(handle); }
  platform::OpenResult open_to_read_at_once(const char* name, platform::Share share) override;
  platform::OpenResult open_existing(const char* name, platform::Device device, platform::Access access,
                                     platform::Share share) override;
  platform::OpenResult create_exclusive(const char* name, platform::Access access,
                                        platform::Share share) override;
  bool file_exists(const char* name) override;
  bool names_pipe(const char* name) override { return inner_.names_pipe(name); }
  platform::StatusResult close(platform::Handle handle) override;
  platform::StatusResult remove_file(const char* name) override;
  platform::FileStatus file_status(const char* name) override;
  platform::StatusResult link_file(const char* existing, const char* new_name) override;
  platform::StatusResult rename_file(const char* from, const char* to, bool replace) override;
  platform::OpenResult create_unnamed(const char* folder, platform::Access access) override;
  platform::StatusResult name_unnamed(platform::Handle handle, const char* name) override;
  platform::StatusResult make_folder(const char* name) override;
  platform::FolderListing list_folder(const char* name) override;
  platform::StatusResult sync_file(platform::Handle handle) override;
  platform::StatusResult sync_folder(const char* name) override;
  void* allocate(std::size_t size) override;
  void release(void* block) override { inner_.release(block); }
  platform::CommandLine command_line() override { return inner_.command_line(); }
  std::vector<std::string> environment() override { return inner_.environment(); }
  char* copy_environment() override;
  std::uint32_t process_id() override { return inner_.process_id(); }
  platform::ProcessState process_state(std::uint32_t id) override { return inner_.process_state(id); }
  std::uint64_t process_start(std::uint32_t id) override { return inner_.process_start(id); }
  std::string host_name() override { return inner_.host_name(); }
  std::string folded_name(std::string_view name) override { return inner_.folded_name(name); }
  bool drops_trailing_dots_and_blanks() const override { return inner_.drops_trailing_dots_and_blanks(); }
  bool expands_wildcards() const override { return inner_.expands_wildcards(); }
  std::string working_folder() override { return inner_.working_folder(); }
  std::string describe(int code) override { return inner_.describe(code); }

 private:
  // The fault due on this call, if any; counts the call for every other.
  const Fault* due(SysOp op, platform::Handle handle, const char* name);
  // `fault` fired: a transient one is gone afterwards.
  void spend(const Fault* fault);

  platform::Platform& inner_;
  std::vector<Fault> faults_;
  Fault fired_copy_{SysOp::read};
  int fired_ = 0;
};

#if !defined(_WIN32)

// The system calls FaultCalls can make fail.
enum class PosixCall { read, write, open, close, lseek, fstat, fcntl, flock, poll, unlink, stat };

struct CallFault {
  PosixCall call;
  int skip = 0;             // let this many calls of `call` through first
  bool persistent = false;  // false: once; true: every call from then on
  int error = 0;            // the errno to give; 0 with `transfer`: a short transfer
  // read, write: with error 0, the call really moves at most this many bytes.
  std::size_t transfer = 0;
  int fd = -1;  // read, write, close, fstat, fcntl, flock: only on this descriptor; -1 any
};

class FaultCalls final : public platform::PosixCalls {
 public:
  void add_fault(CallFault fault) { faults_.push_back(fault); }
  // How many times `call` was made, the failing ones included.
  int count(PosixCall call) const { return counts_[static_cast<int>(call)]; }
  int fired() const { return fired_; }

  ssize_t read(int fd, void* data, std::size_t size) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  int open(const char* path, int flags, mode_t mode) override;
  int close(int fd) override;
  off_t lseek(int fd, off_t offset, int whence) override;
  int fstat(int fd, struct ::stat* info) override;
  int fcntl(int fd, int command, int argument) override;
  int flock(int fd, int operation) override;
  int poll(struct ::pollfd* fds, unsigned long count, int timeout) override;
  int unlink(const char* path) override;
  int stat(const char* path, struct ::stat* info) override;

 private:
  // The fault due on this call, or nullptr; a transient one is used up.
  // The returned copy stays valid until the next call.
  const CallFault* due(PosixCall call, int fd);

  std::vector<CallFault> faults_;
  CallFault fired_copy_{PosixCall::read};
  int counts_[11] = {};
  int fired_ = 0;
};

#endif

}  // namespace grid2asc::testing
