// The one door to the operating system. Everything above this layer reaches
// the console streams, the file system, memory and the process through this
// interface, and nothing above it includes an operating-system header.
// Failures come back as values naming their kind, never as errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grid2asc::platform {

using Handle = int;

inline constexpr Handle STDIN_HANDLE = 0;
inline constexpr Handle STDOUT_HANDLE = 1;
inline constexpr Handle STDERR_HANDLE = 2;
// Handles 0 to 4 are the standard handles; 4 stands for the printer.
inline constexpr Handle PRINTER_HANDLE = 4;
// Handles the platform gives out for opened files start here.
inline constexpr Handle FIRST_FILE_HANDLE = 5;

enum class SysError {
  none,
  not_found,       // the file, or a directory on its path, does not exist
  access_denied,   // refused: permissions, a directory, a sharing conflict
  already_exists,  // exclusive create found the file there
  too_many_open,   // no handle left
  invalid,         // the request itself was rejected
  device_full,     // nothing could be stored: no space left
  other,           // anything else; `code` and `describe` tell more
};

// The outcome of a read or a write: how many bytes moved, and if the call
// failed, why. A read of 0 bytes with no error is the end of the input.
struct IoResult {
  std::size_t count = 0;
  SysError error = SysError::none;
  int code = 0;  // the system's own error number, for messages only
};

// What a name stands for, told without opening it.
enum class FileKind { missing, regular, directory, fifo, socket, device, other };

struct OpenResult {
  Handle handle = -1;
  SysError error = SysError::none;
  int code = 0;
  // What was opened is a pipe (a FIFO by name): bytes pass through it from
  // one process to another, with no position and no end but its writer's.
  bool is_pipe = false;
  // What the handle reaches, as the system tells it of the open file
  // itself; other where the platform does not tell.
  FileKind kind = FileKind::other;
};

struct SeekResult {
  std::int64_t position = 0;
  SysError error = SysError::none;
  int code = 0;
};

struct StatusResult {
  SysError error = SysError::none;
  int code = 0;
};

enum class Access { read, write, read_write };

// Sharing modes asked of the system for an open file.
enum class Share { compat, deny_none, deny_read, deny_write, deny_read_write };

enum class Whence { start, current, end };

// The devices that are opened through the system by a name of their own.
enum class Device { none, null_device, serial_port };

// A name's file, symbolic links followed. `volume` and `file_id` together
// name the file itself, the same under each of its names (a hard link, a
// linked folder, letter case a file system folds); they are 0 where the
// system gives no such number.
struct FileStatus {
  FileKind kind = FileKind::missing;
  std::int64_t size = 0;
  std::uint64_t volume = 0;
  std::uint64_t file_id = 0;
  // Why the status could not be had; a name that is not there is kind
  // missing with not_found here.
  SysError error = SysError::none;
  int code = 0;
};

// The entries of a folder, "." and ".." left out, in the order the system
// gives them.
struct FolderListing {
  std::vector<std::string> names;
  SysError error = SysError::none;
  int code = 0;
};

// Whether a process runs on this machine.
enum class ProcessState { running, gone, unknown };

// How the command line reaches the program: already split into words (POSIX),
// or as one text that the program splits itself (Win32).
struct CommandLine {
  bool is_one_text = false;
  std::string text;                // when is_one_text
  std::vector<std::string> words;  // the arguments after the program name
};

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  // Console streams and open files alike.
  virtual IoResult read(Handle handle, unsigned char* data, std::size_t size) = 0;
  virtual IoResult write(Handle handle, const unsigned char* data, std::size_t size) = 0;
  virtual SeekResult seek(Handle handle, std::int64_t offset, Whence whence) = 0;
  // A terminal is a character device such as an interactive console,
  // as opposed to a file or a pipe.
  virtual bool is_terminal(Handle handle) = 0;
  // Whether a read of the handle would return at once, with bytes or with
  // the end of the input, rather than wait: for a terminal, whether it
  // already holds more of what was typed. Platforms whose reads never wait
  // say true.
  virtual bool input_waiting(Handle /*handle*/) { return true; }

  // Text for a person to read (a program's messages, held in the form its
  // names are held in) written as the system shows text: on Windows, to a
  // console as its characters, whatever its code page, and to a file or a
  // pipe in the console's code page. Elsewhere, and for names held in a
  // code page, the bytes as they are (write). The count is of the bytes
  // given.
  virtual IoResult write_text(Handle handle, const unsigned char* data, std::size_t size) {
    return write(handle, data, size);
  }

  // File system. Names are passed as the bytes given, never interpreted.
  virtual OpenResult open_existing(const char* name, Device device, Access access, Share share) = 0;
  // Creates the file empty, atomically failing with already_exists when a
  // file of that name is there; an existing file is never truncated.
  virtual OpenResult create_exclusive(const char* name, Access access, Share share) = 0;
  // Opens an existing file for reading without waiting for anything, a
  // FIFO's writer or a device's carrier among them: for a program that
  // must see what it opened (the result's `kind`) before it reads. The
  // reads that follow wait as usual.
  virtual OpenResult open_to_read_at_once(const char* name, Share share) {
    return open_existing(name, Device::none, Access::read, share);
  }
  virtual bool file_exists(const char* name) = 0;
  // Whether the name stands for a FIFO or a socket, told without opening
  // it: such a name is opened for reading only. Opened for reading and
  // writing first, the run would be a writer of its own input, and the
  // reopen for reading would leave a writer that came in between with no
  // reader for a moment, its write failing.
  virtual bool names_pipe(const char* /*name*/) { return false; }
  virtual StatusResult close(Handle handle) = 0;
  virtual StatusResult remove_file(const char* name) = 0;

  // The file system beyond the conversion run's own needs: what a
  // program that handles many files asks of it. The defaults refuse, as
  // invalid, for platforms that stand in for one file's run.
  virtual FileStatus file_status(const char* /*name*/) {
    return FileStatus{FileKind::missing, 0, 0, 0, SysError::invalid, 0};
  }
  // A second name for an existing file; already_exists when `new_name` is
  // taken, which is never replaced.
  virtual StatusResult link_file(const char* /*existing*/, const char* /*new_name*/) { return unsupported(); }
  // A new file in the folder `folder` that has no name: it goes with its
  // last handle unless name_unnamed gives it one first, so that a process
  // ended at any moment, even killed, leaves nothing of it behind. Refused
  // as invalid where the system, or the folder's file system, has no such
  // files (Linux before 3.11, a file system without them, Windows); other
  // failures are those of a create in that folder.
  virtual OpenResult create_unnamed(const char* /*folder*/, Access /*access*/) {
    return OpenResult{-1, SysError::invalid, 0};
  }
  // Gives the unnamed file open on `handle` the name `name`, in its own
  // folder; already_exists when the name is taken, which is never replaced.
  // The handle stays open, and the file is then a file like any other.
  virtual StatusResult name_unnamed(Handle /*handle*/, const char* /*name*/) { return unsupported(); }
  // Moves `from` to `to` atomically. Without `replace`, a file at `to` is
  // never replaced (already_exists); invalid where the system cannot move
  // without replacing.
  virtual StatusResult rename_file(const char* /*from*/, const char* /*to*/, bool /*replace*/) {
    return unsupported();
  }
  // Makes one folder; already_exists when the name is taken.
  virtual StatusResult make_folder(const char* /*name*/) { return unsupported(); }
  virtual FolderListing list_folder(const char* /*name*/) { return FolderListing{{}, SysError::invalid, 0}; }
  // Flushes an open file's data, or a folder's entries, to the device.
  virtual StatusResult sync_file(Handle /*handle*/) { return unsupported(); }
  virtual StatusResult sync_folder(const char* /*name*/) { return unsupported(); }

  // Whether two threads may call the platform at once, each on handles and
  // names of its own (one reading a file while the other writes another):
  // so for the system's own platforms, whose calls keep nothing between
  // them but what the system keeps. One that says no is called by one
  // thread at a time.
  virtual bool takes_calls_at_once() const { return false; }

  // Memory for the runtime's own records and buffers; nullptr when none.
  virtual void* allocate(std::size_t size) = 0;
  virtual void release(void* block) = 0;

  // Process.
  virtual CommandLine command_line() = 0;
  // The environment as "NAME=VALUE" texts.
  virtual std::vector<std::string> environment() = 0;
  // The environment copied into one block from allocate(): each
  // "NAME=VALUE" text ended by a NUL byte, one more NUL after the last.
  // nullptr when no memory can be had for it; never throws. A platform that
  // can reads its environment in place here, allocating nothing but the
  // block, so that a process short of memory at start-up learns it from a
  // nullptr rather than from an exception it may have no memory to throw.
  virtual char* copy_environment();
  virtual std::uint32_t process_id() = 0;
  // Whether the process `id` runs on this machine now.
  virtual ProcessState process_state(std::uint32_t /*id*/) { return ProcessState::unknown; }
  // When the process `id`, running now, started, in nanoseconds on a clock
  // of the machine's that all its processes read alike (since the machine
  // started on Linux, since 1601 on Windows); for this process itself, the
  // time of its first asking, at or after its start and the same each time
  // after. 0 when it is not known.
  virtual std::uint64_t process_start(std::uint32_t /*id*/) { return 0; }
  // This machine's name, as other machines sharing its folders may see it.
  virtual std::string host_name() { return {}; }
  // The absolute name of the current folder; empty when it is not known.
  virtual std::string working_folder() { return {}; }

  // The name in the letter case that every spelling of it shares, where the
  // system takes names that differ only in letter case for one file (as
  // Windows does, by its own table of capitals, not A to Z only); the name
  // as it stands where it does not.
  virtual std::string folded_name(std::string_view name) { return std::string(name); }
  // Whether the system drops the trailing dots and blanks of a name's parts
  // (Windows): a folder made as "out. " is then "out", and a longer name
  // through it ("out. /x") names no file.
  virtual bool drops_trailing_dots_and_blanks() const { return false; }
  // Whether the program itself expands '*' and '?' in the names of its
  // command line, the system's shells leaving them as typed (Windows).
  virtual bool expands_wildcards() const { return false; }

  // The system's own words for an error number, for cause texts.
  virtual std::string describe(int code) = 0;

  // A name as this platform holds it, and the bytes a program's console
  // read gets when that name is typed at it; nullopt when the console
  // cannot carry one of its characters. The same both ways where names are
  // bytes throughout, as on POSIX.
  virtual std::optional<std::string> console_bytes(std::string_view name) { return std::string(name); }
  // The name that typed bytes stand for, held as this platform holds names;
  // nullopt when they are no text of the console's.
  virtual std::optional<std::string> name_of_console_bytes(std::string_view bytes) {
    return std::string(bytes);
  }
  // The text that bytes in the code page of the console the program runs
  // at stand for (what cmd.exe's pipes carry on Windows), held as names are
  // held; nullopt where the system has no such code page (POSIX, whose
  // names are bytes) or they are no text of it.
  virtual std::optional<std::string> name_of_console_page_bytes(std::string_view /*bytes*/) {
    return std::nullopt;
  }

 protected:
  static StatusResult unsupported() { return StatusResult{SysError::invalid, 0}; }
};

inline char* Platform::copy_environment() {
  std::vector<std::string> entries;
  try {
    entries = environment();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::size_t size = 1;
  for (const std::string& entry : entries) size += entry.size() + 1;
  char* block = static_cast<char*>(allocate(size));
  if (block == nullptr) return nullptr;
  char* next = block;
  for (const std::string& entry : entries) {
    std::memcpy(next, entry.c_str(), entry.size() + 1);
    next += entry.size() + 1;
  }
  *next = '\0';
  return block;
}

}  // namespace grid2asc::platform
