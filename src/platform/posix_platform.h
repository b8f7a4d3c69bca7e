// The platform on a POSIX system: file descriptors as handles, errno values
// turned into failure kinds at this door and nowhere else.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct stat;
struct pollfd;
struct __dirstream;
struct dirent;

namespace grid2asc::platform {

// The system calls the POSIX platform makes, one replaceable table, so that
// a test can make any one of them fail beneath the platform's own code
// (its retries, its waits, its clean-up) while the real calls do the work.
// Each member behaves as the system call of its name, errno included.
class PosixCalls {
 public:
  PosixCalls() = default;
  PosixCalls(const PosixCalls&) = delete;
  PosixCalls& operator=(const PosixCalls&) = delete;
  virtual ~PosixCalls() = default;

  virtual ssize_t read(int fd, void* data, std::size_t size);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual int open(const char* path, int flags, mode_t mode);
  virtual int close(int fd);
  virtual off_t lseek(int fd, off_t offset, int whence);
  virtual int fstat(int fd, struct ::stat* info);
  virtual int fcntl(int fd, int command, int argument);
  virtual int flock(int fd, int operation);
  virtual int poll(struct ::pollfd* fds, unsigned long count, int timeout);
  virtual int unlink(const char* path);
  virtual int stat(const char* path, struct ::stat* info);
  virtual int link(const char* existing, const char* new_name);
  virtual int linkat(int existing_folder, const char* existing, int new_folder, const char* new_name, int flags);
  // An open with O_TMPFILE in `flags`: made through openat2(2) where the
  // system has it, so that it is a call of its own, which a tracer can
  // fail alone (strace -e inject=openat2:...) to take the path of a file
  // system without unnamed files; through open(2) where it has not.
  virtual int open_unnamed(const char* folder, int flags, mode_t mode);
  virtual int rename(const char* from, const char* to);
  // renameat2(2) with RENAME_NOREPLACE, both names taken from the current
  // folder; ENOSYS or EINVAL where the system or the file system has none.
  virtual int rename_no_replace(const char* from, const char* to);
  virtual int mkdir(const char* path, mode_t mode);
  virtual int fsync(int fd);
  virtual int kill(pid_t process, int signal);
  virtual struct __dirstream* opendir(const char* path);
  virtual struct dirent* readdir(struct __dirstream* folder);
  virtual int closedir(struct __dirstream* folder);

  // The process's own table: the calls themselves.
  static PosixCalls& real();
};

class PosixPlatform final : public Platform {
 public:
  // `words` are the command-line arguments after the program name.
  // Ignores SIGPIPE and SIGXFSZ for the whole process, so that a write to a
  // pipe nobody reads, or past the file size limit, fails with a value
  // instead of ending the process.
  explicit PosixPlatform(std::vector<std::string> words = {}, PosixCalls& calls = PosixCalls::real());
  // The arguments as the process got them, taken only when asked for: made
  // so, the platform allocates nothing until the program runs.
  PosixPlatform(int argc, char** argv, PosixCalls& calls = PosixCalls::real());

  IoResult read(Handle handle, unsigned char* data, std::size_t size) override;
  IoResult write(Handle handle, const unsigned char* data, std::size_t size) override;
  SeekResult seek(Handle handle, std::int64_t offset, Whence whence) override;
  bool is_terminal(Handle handle) override;
  bool input_waiting(Handle handle) override;

  OpenResult open_existing(const char* name, Device device, Access access, Share share) override;
  OpenResult open_to_read_at_once(const char* name, Share share) override;
  OpenResult create_exclusive(const char* name, Access access, Share share) override;
  bool file_exists(const char* name) override;
  bool names_pipe(const char* name) override;
  StatusResult close(Handle handle) override;
  StatusResult remove_file(const char* name) override;
  FileStatus file_status(const char* name) override;
  StatusResult link_file(const char* existing, const char* new_name) override;
  OpenResult create_unnamed(const char* folder, Access access) override;
  StatusResult name_unnamed(Handle handle, const char* name) override;
  StatusResult rename_file(const char* from, const char* to, bool replace) override;
  StatusResult make_folder(const char* name) override;
  FolderListing list_folder(const char* name) override;
  StatusResult sync_file(Handle handle) override;
  StatusResult sync_folder(const char* name) override;

  bool takes_calls_at_once() const override { return true; }
  void* allocate(std::size_t size) override;
  void release(void* block) override;

  CommandLine command_line() override;
  std::vector<std::string> environment() override;
  char* copy_environment() override;
  std::uint32_t process_id() override;
  ProcessState process_state(std::uint32_t id) override;
  std::uint64_t process_start(std::uint32_t id) override;
  std::string host_name() override;
  std::string working_folder() override;

  std::string describe(int code) override;

 private:
  // Waits until `handle` is ready for `events` (a handle left non-blocking
  // by another program said EAGAIN); false when it cannot wait.
  bool wait_until_ready(Handle handle, short events);
  // `flags` are those the open was made with.
  bool move_above_standard_handles(int& fd);
  OpenResult finish_open(int fd, Access access, Share share, int flags);
  void close_quietly(int fd);

  PosixCalls& calls_;
  std::vector<std::string> words_;
  int argc_ = 0;
  char** argv_ = nullptr;
};

}  // namespace grid2asc::platform
