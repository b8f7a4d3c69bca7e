// The platform on a POSIX system.
//
// Handles are file descriptors. Descriptors 0, 1 and 2 are the standard
// streams. The printer handle 4 is whatever the invoking environment put on
// descriptor 4 (for example `4>/dev/usb/lp0` or `4>listing.txt`); with nothing
// there, its reads and writes fail as invalid. Files opened here are always
// given descriptors from FIRST_FILE_HANDLE on, so that they are never taken
// for one of the standard handles, and are closed on exec.
//
// Devices opened by a name of their own:
//   null device  -> /dev/null
//   serial port  -> /dev/ttyS0, opened without waiting for a carrier
// Every name is opened with O_NOCTTY: no file opened by name becomes the
// controlling terminal. A directory is never opened: it cannot hold records.
//
// FIFOs. An open for writing (write-only or read-write) is made with
// O_NONBLOCK, so that it never waits for a reader at the other end of a FIFO
// (nor for a serial port's carrier); the descriptor is made blocking again
// at once. A write-only open of a FIFO that nobody reads therefore fails
// (ENXIO) instead of waiting. A read-only open waits for the FIFO's writer,
// as every reader of a FIFO does. Whatever turns out to be a FIFO is told as
// `is_pipe`, so that the caller can keep from opening it read-write and so
// becoming its own writer.
//
// A handle left non-blocking by another program (standard input shared with
// a shell that set O_NONBLOCK) says EAGAIN when nothing is ready: the read or
// write then waits for it with poll(2) and tries again. A handle that poll
// calls ready and that still says EAGAIN, MAX_NOT_READY_RETRIES times in a
// row, is taken at its word: the EAGAIN is the answer, so that a descriptor
// that never gets ready ends in a report instead of a loop. EINTR is retried
// wherever the call can be repeated.
//
// Every system call goes through a PosixCalls table, the real calls unless a
// test hands the platform another.
//
// Sharing modes. POSIX has no sharing modes; they are emulated with
// non-blocking advisory flock(2) locks, which only other opens that ask for a
// sharing mode respect:
//   compat, deny_none          no lock
//   deny_write, read access    LOCK_SH: readers that keep writers out can
//                              share the file with one another
//   deny_write, other access   LOCK_EX
//   deny_read                  LOCK_EX
//   deny_read_write            LOCK_EX
// Among locking opens this never admits a pair that the sharing modes would
// refuse; it refuses a few that they would admit (two write-only opens that
// both deny reading, for one). A lock held elsewhere makes the open fail as
// access_denied, with the file closed again.
//
// errno values become failure kinds in error_kind below; the errno value
// itself always travels along as `code`.

#if !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64
#endif

#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/system_platform.h"

extern "C" {
extern char** environ;
}

namespace grid2asc::platform {

namespace {

constexpr const char* NULL_DEVICE_PATH = "/dev/null";
constexpr const char* SERIAL_PORT_PATH = "/dev/ttyS0";

// The largest count one read(2) or write(2) is asked to move.
constexpr std::size_t MAX_TRANSFER = SSIZE_MAX;

SysError error_kind(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR: return SysError::not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EBUSY: return SysError::access_denied;
    case EEXIST: return SysError::already_exists;
    case EMFILE:
    case ENFILE: return SysError::too_many_open;
    // A handle that is not open (EBADF) is a request that cannot name
    // anything, just as a bad argument is: the fault is in the request, not
    // in a device or the file system.
    case EINVAL:
    case ENAMETOOLONG:
    case EFAULT:
    case EBADF:
    case ESPIPE: return SysError::invalid;
    case ENOSPC:
    case EDQUOT: return SysError::device_full;
    default: return SysError::other;
  }
}

OpenResult open_failure(int code) { return OpenResult{-1, error_kind(code), code}; }

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISSOCK(mode)) return FileKind::socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::device;
  return FileKind::other;
}

StatusResult status_of(int rc) {
  if (rc == 0) return StatusResult{};
  const int code = errno;
  return StatusResult{error_kind(code), code};
}

int open_flags(Access access) {
  switch (access) {
    case Access::read: return O_RDONLY;
    case Access::write: return O_WRONLY;
    case Access::read_write: return O_RDWR;
  }
  return O_RDWR;
}

// The flock operation for a sharing mode, or 0 when it takes no lock.
int lock_operation(Share share, Access access) {
  switch (share) {
    case Share::compat:
    case Share::deny_none: return 0;
    case Share::deny_write: return access == Access::read ? LOCK_SH : LOCK_EX;
    case Share::deny_read:
    case Share::deny_read_write: return LOCK_EX;
  }
  return 0;
}

// The text of strerror_r, whichever of its two forms the C library has.
[[maybe_unused]] const char* error_text(int rc, const char* buffer) { return rc == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* error_text(const char* text, const char*) { return text; }

}  // namespace

// --- The system calls ------------------------------------------------------------

ssize_t PosixCalls::read(int fd, void* data, std::size_t size) { return ::read(fd, data, size); }
ssize_t PosixCalls::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int PosixCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int PosixCalls::close(int fd) { return ::close(fd); }
off_t PosixCalls::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int PosixCalls::fstat(int fd, struct ::stat* info) { return ::fstat(fd, info); }
int PosixCalls::fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int PosixCalls::flock(int fd, int operation) { return ::flock(fd, operation); }
int PosixCalls::poll(struct ::pollfd* fds, unsigned long count, int timeout) {
  return ::poll(fds, static_cast<nfds_t>(count), timeout);
}
int PosixCalls::unlink(const char* path) { return ::unlink(path); }
int PosixCalls::stat(const char* path, struct ::stat* info) { return ::stat(path, info); }
int PosixCalls::link(const char* existing, const char* new_name) { return ::link(existing, new_name); }
int PosixCalls::open_unnamed(const char* folder, int flags, mode_t mode) {
#if defined(SYS_openat2)
  struct {
    std::uint64_t flags;
    std::uint64_t mode;
    std::uint64_t resolve;
  } how{static_cast<std::uint64_t>(static_cast<unsigned>(flags)), mode, 0};  // struct open_how of <linux/openat2.h>
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, folder, &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
#endif
  return ::open(folder, flags, mode);
}
int PosixCalls::linkat(int existing_folder, const char* existing, int new_folder, const char* new_name,
                       int flags) {
  return ::linkat(existing_folder, existing, new_folder, new_name, flags);
}
int PosixCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int PosixCalls::rename_no_replace(const char* from, const char* to) {
#if defined(SYS_renameat2)
  constexpr unsigned RENAME_NOREPLACE_FLAG = 1;  // RENAME_NOREPLACE of <linux/fs.h>
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE_FLAG));
#else
  (void)from;
  (void)to;
  errno = ENOSYS;
  return -1;
#endif
}
int PosixCalls::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int PosixCalls::fsync(int fd) { return ::fsync(fd); }
int PosixCalls::kill(pid_t process, int signal) { return ::kill(process, signal); }
DIR* PosixCalls::opendir(const char* path) { return ::opendir(path); }
struct dirent* PosixCalls::readdir(DIR* folder) {
  return ::readdir(folder);
}
int PosixCalls::closedir(DIR* folder) { return ::closedir(folder); }

PosixCalls& PosixCalls::real() {
  static PosixCalls calls;
  return calls;
}

// --- The platform --------------------------------------------------------------

namespace {

void ignore_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  // Past the file size limit (ulimit -f) the write fails with EFBIG and is
  // reported, instead of the signal ending the process with a cut output.
  std::signal(SIGXFSZ, SIG_IGN);
}

// What `call` gives, made again for as long as a signal interrupts it
// before it has done anything (a negative result with EINTR).
template <class Call>
auto retry_interrupted(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

bool is_again(int code) { return code == EAGAIN || code == EWOULDBLOCK; }

// How many times in a row a read or write that says EAGAIN is waited for
// and made again. A handle that is merely slow passes its wait in poll and
// then moves bytes; one that poll calls ready and that never moves any is
// given up on.
constexpr int MAX_NOT_READY_RETRIES = 100;

}  // namespace

PosixPlatform::PosixPlatform(std::vector<std::string> words, PosixCalls& calls)
    : calls_(calls), words_(std::move(words)) {
  ignore_signals();
}

PosixPlatform::PosixPlatform(int argc, char** argv, PosixCalls& calls)
    : calls_(calls), argc_(argv == nullptr ? 0 : argc), argv_(argv) {
  ignore_signals();
}

bool PosixPlatform::wait_until_ready(Handle handle, short events) {
  struct ::pollfd ready {};
  ready.fd = handle;
  ready.events = events;
  const int rc = retry_interrupted([&] { return calls_.poll(&ready, 1, -1); });
  // Ready, or at its end or in error: the next try tells which.
  return rc > 0;
}

IoResult PosixPlatform::read(Handle handle, unsigned char* data, std::size_t size) {
  if (size > MAX_TRANSFER) size = MAX_TRANSFER;
  int not_ready = 0;
  for (;;) {
    const ssize_t got = calls_.read(handle, data, size);
    if (got >= 0) return IoResult{static_cast<std::size_t>(got), SysError::none, 0};
    const int code = errno;
    if (code == EINTR) continue;
    if (is_again(code) && ++not_ready <= MAX_NOT_READY_RETRIES && wait_until_ready(handle, POLLIN)) continue;
    return IoResult{0, error_kind(code), code};
  }
}

IoResult PosixPlatform::write(Handle handle, const unsigned char* data, std::size_t size) {
  if (size > MAX_TRANSFER) size = MAX_TRANSFER;
  int not_ready = 0;
  for (;;) {
    const ssize_t put = calls_.write(handle, data, size);
    if (put >= 0) return IoResult{static_cast<std::size_t>(put), SysError::none, 0};
    const int code = errno;
    if (code == EINTR) continue;
    if (is_again(code) && ++not_ready <= MAX_NOT_READY_RETRIES && wait_until_ready(handle, POLLOUT)) continue;
    return IoResult{0, error_kind(code), code};
  }
}

SeekResult PosixPlatform::seek(Handle handle, std::int64_t offset, Whence whence) {
  int from = SEEK_SET;
  switch (whence) {
    case Whence::start: from = SEEK_SET; break;
    case Whence::current: from = SEEK_CUR; break;
    case Whence::end: from = SEEK_END; break;
  }
  const off_t at = calls_.lseek(handle, static_cast<off_t>(offset), from);
  if (at < 0) {
    const int code = errno;
    return SeekResult{0, error_kind(code), code};
  }
  return SeekResult{static_cast<std::int64_t>(at), SysError::none, 0};
}

bool PosixPlatform::is_terminal(Handle handle) { return ::isatty(handle) == 1; }

bool PosixPlatform::input_waiting(Handle handle) {
  // A terminal in its usual line mode is ready only once a whole line, or
  // a Ctrl-D, is there to be read; what the user is still typing is not.
  struct ::pollfd ready {};
  ready.fd = handle;
  ready.events = POLLIN;
  const int rc = retry_interrupted([&] { return calls_.poll(&ready, 1, 0); });
  return rc > 0;
}

// Closes `fd` keeping errno as it was: for failure paths, whose own errno is
// the one to report.
void PosixPlatform::close_quietly(int fd) {
  const int saved = errno;
  calls_.close(fd);
  errno = saved;
}

// Everything an open does once the system has given a descriptor: move it
// above the standard handles, make it blocking, refuse a directory, take
// the sharing lock. On failure the descriptor is closed and the failure
// returned.
// Moves `fd` above the standard handles, where a file's handle lies; false
// (the descriptor closed, errno set) when it cannot be.
bool PosixPlatform::move_above_standard_handles(int& fd) {
  if (fd >= FIRST_FILE_HANDLE) return true;
  const int moved = calls_.fcntl(fd, F_DUPFD_CLOEXEC, FIRST_FILE_HANDLE);
  // EINVAL here means the descriptor limit lies at or below
  // FIRST_FILE_HANDLE: no handle is left for a file.
  if (moved < 0 && errno == EINVAL) errno = EMFILE;
  close_quietly(fd);
  if (moved < 0) return false;
  fd = moved;
  return true;
}

OpenResult PosixPlatform::finish_open(int fd, Access access, Share share, int flags) {
  if (!move_above_standard_handles(fd)) return open_failure(errno);

  // A file this open made (O_CREAT with O_EXCL) is a new regular file, and
  // the open did not ask for O_NONBLOCK: there is nothing to look at.
  const bool made = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  struct stat info {};
  if (made) {
    info.st_mode = S_IFREG;
  } else if (calls_.fstat(fd, &info) != 0) {
    const int code = errno;
    close_quietly(fd);
    return open_failure(code);
  }
  if (S_ISDIR(info.st_mode)) {
    close_quietly(fd);
    return OpenResult{-1, SysError::access_denied, EISDIR};
  }

  // The open did not wait (O_NONBLOCK); the reads and writes that follow
  // do. Those of a regular file never wait, whatever the flag says: it is
  // left on them.
  if ((flags & O_NONBLOCK) != 0 && !S_ISREG(info.st_mode)) {
    const int now = calls_.fcntl(fd, F_GETFL, 0);
    if (now < 0 || ((now & O_NONBLOCK) != 0 && calls_.fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0)) {
      const int code = errno;
      close_quietly(fd);
      return open_failure(code);
    }
  }

  const int operation = lock_operation(share, access);
  if (operation != 0) {
    const int rc = retry_interrupted([&] { return calls_.flock(fd, operation | LOCK_NB); });
    if (rc != 0) {
      const int code = errno;
      close_quietly(fd);
      if (code == EWOULDBLOCK) return OpenResult{-1, SysError::access_denied, code};
      return open_failure(code);
    }
  }
  OpenResult opened{fd, SysError::none, 0};
  opened.is_pipe = S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
  opened.kind = kind_of(info.st_mode);
  return opened;
}

OpenResult PosixPlatform::open_existing(const char* name, Device device, Access access, Share share) {
  const char* path = name;
  int flags = open_flags(access) | O_CLOEXEC | O_NOCTTY;
  // An open for writing never waits for the reader of a FIFO.
  if (access != Access::read) flags |= O_NONBLOCK;
  switch (device) {
    case Device::none: break;
    case Device::null_device: path = NULL_DEVICE_PATH; break;
    case Device::serial_port:
      // Without O_NONBLOCK the open would wait for a carrier that may never
      // come.
      path = SERIAL_PORT_PATH;
      flags |= O_NONBLOCK;
      break;
  }
  if (path == nullptr) return open_failure(EFAULT);

  const int fd = retry_interrupted([&] { return calls_.open(path, flags, 0); });
  if (fd < 0) return open_failure(errno);
  return finish_open(fd, access, share, flags);
}

OpenResult PosixPlatform::open_to_read_at_once(const char* name, Share share) {
  if (name == nullptr) return open_failure(EFAULT);
  // O_NONBLOCK: a FIFO opens without its writer, a device without its
  // carrier; finish_open takes the flag off again for the reads.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const int fd = retry_interrupted([&] { return calls_.open(name, flags, 0); });
  if (fd < 0) return open_failure(errno);
  return finish_open(fd, Access::read, share, flags);
}

OpenResult PosixPlatform::create_exclusive(const char* name, Access access, Share share) {
  if (name == nullptr) return open_failure(EFAULT);
  const int flags = open_flags(access) | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY;
  const int fd = retry_interrupted([&] { return calls_.open(name, flags, 0666); });
  if (fd < 0) return open_failure(errno);

  OpenResult opened = finish_open(fd, access, share, flags);
  // The file was made by this call and holds nothing: a create that fails
  // afterwards leaves no file behind.
  if (opened.error != SysError::none) {
    const int saved = errno;
    calls_.unlink(name);
    errno = saved;
  }
  return opened;
}

bool PosixPlatform::file_exists(const char* name) {
  struct stat info {};
  return name != nullptr && calls_.stat(name, &info) == 0;
}

bool PosixPlatform::names_pipe(const char* name) {
  struct stat info {};
  return name != nullptr && calls_.stat(name, &info) == 0 &&
         (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

StatusResult PosixPlatform::close(Handle handle) {
  // Not retried on EINTR: the descriptor is gone either way, and a second
  // close could hit a descriptor opened meanwhile.
  return status_of(calls_.close(handle));
}

StatusResult PosixPlatform::remove_file(const char* name) {
  if (name == nullptr) return StatusResult{SysError::invalid, EFAULT};
  return status_of(calls_.unlink(name));
}

FileStatus PosixPlatform::file_status(const char* name) {
  FileStatus status;
  if (name == nullptr) {
    status.error = SysError::invalid;
    status.code = EFAULT;
    return status;
  }
  struct stat info {};
  const int rc = retry_interrupted([&] { return calls_.stat(name, &info); });
  if (rc != 0) {
    status.code = errno;
    status.error = error_kind(status.code);
    return status;
  }
  status.kind = kind_of(info.st_mode);
  status.size = static_cast<std::int64_t>(info.st_size);
  status.volume = static_cast<std::uint64_t>(info.st_dev);
  status.file_id = static_cast<std::uint64_t>(info.st_ino);
  return status;
}

StatusResult PosixPlatform::link_file(const char* existing, const char* new_name) {
  if (existing == nullptr || new_name == nullptr) return StatusResult{SysError::invalid, EFAULT};
  const int rc = retry_interrupted([&] { return calls_.link(existing, new_name); });
  return status_of(rc);
}

// Unnamed files are Linux's O_TMPFILE: the file is made in the folder
// with no entry in it, and linkat(2) gives it one, never replacing a file.
// Kernels before 3.11 know no O_TMPFILE and take the open for one of a
// folder (EISDIR); file systems without such files say EOPNOTSUPP. Either
// is a refusal, told as invalid, and the caller makes a named file
// instead.
OpenResult PosixPlatform::create_unnamed(const char* folder, Access access) {
#if defined(O_TMPFILE)
  if (folder == nullptr) return open_failure(EFAULT);
  // O_TMPFILE asks for writing: a file opened read-only could never be
  // filled.
  if (access == Access::read) return OpenResult{-1, SysError::invalid, EINVAL};
  const int flags = open_flags(access) | O_TMPFILE | O_CLOEXEC | O_NOCTTY;
  int fd = retry_interrupted([&] { return calls_.open_unnamed(*folder == '\0' ? "." : folder, flags, 0666); });
  if (fd < 0) {
    const int code = errno;
    if (code == EOPNOTSUPP || code == EISDIR || code == EINVAL) return OpenResult{-1, SysError::invalid, code};
    return open_failure(code);
  }
  // A new file is a regular file, blocking and unlocked: of what
  // finish_open does, only the move above the standard handles is left.
  if (!move_above_standard_handles(fd)) return open_failure(errno);
  return OpenResult{fd, SysError::none, 0};
#else
  (void)folder;
  (void)access;
  return OpenResult{-1, SysError::invalid, 0};
#endif
}

StatusResult PosixPlatform::name_unnamed(Handle handle, const char* name) {
#if defined(O_TMPFILE)
  if (name == nullptr) return StatusResult{SysError::invalid, EFAULT};
  // The file by its descriptor's name under /proc, which any process may
  // link; where /proc is not mounted, by the descriptor itself, which
  // needs the capability to find files (root's).
  char own_name[40];
  std::snprintf(own_name, sizeof own_name, "/proc/self/fd/%d", handle);
  int rc = retry_interrupted([&] { return calls_.linkat(AT_FDCWD, own_name, AT_FDCWD, name, AT_SYMLINK_FOLLOW); });
  if (rc != 0 && errno == ENOENT) {
    const int first = errno;
    rc = retry_interrupted([&] { return calls_.linkat(handle, "", AT_FDCWD, name, AT_EMPTY_PATH); });
    if (rc != 0 && errno != EEXIST) errno = first;
  }
  return status_of(rc);
#else
  (void)handle;
  (void)name;
  return unsupported();
#endif
}

StatusResult PosixPlatform::rename_file(const char* from, const char* to, bool replace) {
  if (from == nullptr || to == nullptr) return StatusResult{SysError::invalid, EFAULT};
  if (replace) return status_of(calls_.rename(from, to));
  if (calls_.rename_no_replace(from, to) == 0) return StatusResult{};
  const int code = errno;
  // No move without replacing here: refused, never a look first and a
  // rename after, which a file made in between would lose to.
  if (code == ENOSYS || code == EINVAL) return StatusResult{SysError::invalid, code};
  return StatusResult{error_kind(code), code};
}

StatusResult PosixPlatform::make_folder(const char* name) {
  if (name == nullptr) return StatusResult{SysError::invalid, EFAULT};
  const int rc = retry_interrupted([&] { return calls_.mkdir(name, 0777); });
  return status_of(rc);
}

FolderListing PosixPlatform::list_folder(const char* name) {
  FolderListing listing;
  if (name == nullptr) {
    listing.error = SysError::invalid;
    listing.code = EFAULT;
    return listing;
  }
  DIR* folder = calls_.opendir(name);
  if (folder == nullptr) {
    listing.code = errno;
    listing.error = error_kind(listing.code);
    return listing;
  }
  for (;;) {
    errno = 0;
    const struct dirent* entry = calls_.readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) {
        listing.code = errno;
        listing.error = error_kind(listing.code);
      }
      break;
    }
    const std::string_view entry_name(entry->d_name);
    if (entry_name == "." || entry_name == "..") continue;
    listing.names.emplace_back(entry_name);
  }
  calls_.closedir(folder);
  return listing;
}

StatusResult PosixPlatform::sync_file(Handle handle) {
  const int rc = retry_interrupted([&] { return calls_.fsync(handle); });
  return status_of(rc);
}

StatusResult PosixPlatform::sync_folder(const char* name) {
  if (name == nullptr) return StatusResult{SysError::invalid, EFAULT};
  const int fd = retry_interrupted([&] { return calls_.open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (fd < 0) return status_of(-1);
  StatusResult synced = sync_file(fd);
  // Some file systems cannot flush a folder itself; its entries are then
  // as safe as the system makes them.
  if (synced.error != SysError::none && (synced.code == EINVAL || synced.code == EROFS)) synced = {};
  calls_.close(fd);
  return synced;
}

void* PosixPlatform::allocate(std::size_t size) {
  // Every successful request gets a block of its own, also one of 0 bytes.
  return std::malloc(size == 0 ? 1 : size);
}

void PosixPlatform::release(void* block) { std::free(block); }

CommandLine PosixPlatform::command_line() {
  // The words are built whole and then moved in: copying them into an
  // existing vector leads GCC 12 for aarch64 to a false null-dereference
  // warning.
  std::vector<std::string> words(words_);
  for (int i = 1; i < argc_ && argv_[i] != nullptr; ++i) words.emplace_back(argv_[i]);
  return CommandLine{.is_one_text = false, .text = {}, .words = std::move(words)};
}

std::vector<std::string> PosixPlatform::environment() {
  std::vector<std::string> texts;
  if (environ == nullptr) return texts;
  for (char** entry = environ; *entry != nullptr; ++entry) texts.emplace_back(*entry);
  return texts;
}

char* PosixPlatform::copy_environment() {
  std::size_t size = 1;
  if (environ != nullptr) {
    for (char** entry = environ; *entry != nullptr; ++entry) size += std::strlen(*entry) + 1;
  }
  char* block = static_cast<char*>(allocate(size));
  if (block == nullptr) return nullptr;
  char* next = block;
  if (environ != nullptr) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::size_t length = std::strlen(*entry) + 1;
      std::memcpy(next, *entry, length);
      next += length;
    }
  }
  *next = '\0';
  return block;
}

std::uint32_t PosixPlatform::process_id() { return static_cast<std::uint32_t>(::getpid()); }

ProcessState PosixPlatform::process_state(std::uint32_t id) {
  if (id == 0 || id > static_cast<std::uint32_t>(INT_MAX)) return ProcessState::unknown;
  if (calls_.kill(static_cast<pid_t>(id), 0) == 0) return ProcessState::running;
  // EPERM: there, but another user's.
  if (errno == EPERM) return ProcessState::running;
  return errno == ESRCH ? ProcessState::gone : ProcessState::unknown;
}

namespace {

// The machine's clock since it started (CLOCK_BOOTTIME, suspended time
// included), in nanoseconds; 0 when it cannot be read.
std::uint64_t boot_clock_now() {
  struct timespec now {};
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

// The text of /proc/NAME/stat, read in one go; empty when it cannot be.
std::string stat_text(PosixCalls& calls, const std::string& name) {
  const std::string path = "/proc/" + name + "/stat";
  const int fd = retry_interrupted([&] { return calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0); });
  if (fd < 0) return {};
  char text[4096];
  const ssize_t got = retry_interrupted([&] { return calls.read(fd, text, sizeof text); });
  calls.close(fd);
  return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
}

// The start of process `id` as its /proc/ID/stat tells it (field 22, in
// clock ticks since the machine started), in nanoseconds; 0 when not
// known. A count of ticks is cut, not rounded: the time told is at or
// before the real start.
std::uint64_t proc_start(PosixCalls& calls, std::uint32_t id) {
  // The numbers of /proc are those of its pid namespace, which in a
  // container may be the host's: there, this process has another number.
  const std::string own = stat_text(calls, "self");
  if (own.substr(0, own.find(' ')) != std::to_string(::getpid())) return 0;
  const std::string stat = stat_text(calls, std::to_string(id));
  // The pid, then the command's name in parentheses, which may hold blanks
  // and parentheses itself: its end is the last ')'. Field 22 is the 20th
  // after it.
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return 0;
  for (int field = 0; field < 20; ++field) {
    at = stat.find(' ', at + 1);
    if (at == std::string::npos) return 0;
  }
  std::uint64_t ticks = 0;
  for (std::size_t i = at + 1; i < stat.size() && stat[i] >= '0' && stat[i] <= '9'; ++i) {
    ticks = ticks * 10 + static_cast<std::uint64_t>(stat[i] - '0');
  }
  const long per_second = ::sysconf(_SC_CLK_TCK);
  if (ticks == 0 || per_second <= 0) return 0;
  return ticks * (1000000000ULL / static_cast<std::uint64_t>(per_second));
}

}  // namespace

std::uint64_t PosixPlatform::process_start(std::uint32_t id) {
  if (id == 0 || id > static_cast<std::uint32_t>(INT_MAX)) return 0;
  if (id == static_cast<std::uint32_t>(::getpid())) {
    // Read once for the whole process, by every thread alike.
    static const std::uint64_t own = boot_clock_now();
    return own;
  }
  return proc_start(calls_, id);
}

std::string PosixPlatform::host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string PosixPlatform::working_folder() {
  std::vector<char> name(256);
  while (::getcwd(name.data(), name.size()) == nullptr) {
    if (errno != ERANGE || name.size() > (1U << 20)) return {};
    name.resize(name.size() * 2);
  }
  return name.data();
}

std::string PosixPlatform::describe(int code) {
  char buffer[256] = {};
  const char* text = error_text(::strerror_r(code, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "error " + std::to_string(code);
  return text;
}

void take_unused_standard_handles() {
  for (int fd = STDERR_HANDLE + 1; fd < FIRST_FILE_HANDLE; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Opened read-only: a write to it fails as one to a handle not open.
    const int taken = ::open(NULL_DEVICE_PATH, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (taken < 0) return;
    if (taken >= FIRST_FILE_HANDLE) {
      ::close(taken);
      return;
    }
  }
}

std::unique_ptr<Platform> make_system_platform(int argc, char** argv, NameForm /*form*/) {
  std::vector<std::string> words;
  if (argv != nullptr) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) words.emplace_back(argv[i]);
  }
  return std::make_unique<PosixPlatform>(std::move(words));
}

Platform& system_platform(int argc, char** argv) {
  static PosixPlatform platform(argc, argv);
  return platform;
}

}  // namespace grid2asc::platform
