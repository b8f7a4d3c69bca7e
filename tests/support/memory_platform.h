// The in-memory platform the tests run the whole program on.
//
// It implements the same interface the program uses on a real machine, so a
// test drives the real code in-process: files are byte vectors, standard input
// is scripted, standard output and error are captured, and every system call
// is logged with its arguments. Faults are injected by kind and by count: a
// fault lets a number of matching calls through, then fails the next one
// (transient) or every one from then on (persistent).
//
// Behaviour in short (the details are with each member below):
//
// - Handles 0 to 4 exist from the start: 0 is standard input, 1 standard
//   output, 2 standard error, 3 and 4 (the printer) further output streams.
//   Output streams accept writes only and cannot seek (invalid). Opened files
//   get the lowest free handle from platform::FIRST_FILE_HANDLE on; at most
//   MAX_OPEN_FILES are open at once, the next open fails with too_many_open.
// - Names are exact byte strings, case-sensitive (on Windows a backslash
//   is taken for a slash, as the system takes both). A name holding '/' needs its
//   parent directory (add_directory), else not_found; a directory cannot be
//   opened (access_denied), exists for create_exclusive (already_exists) and
//   file_exists (true), and cannot be removed (access_denied).
// - A read-only file refuses write and read_write opens and its removal
//   (access_denied). A removed file stays readable and writable through the
//   handles already open on it, as on POSIX.
// - Sharing: an open asking deny_read, deny_write or deny_read_write of a file
//   that already has an open handle is refused, and so is any open whose
//   access a handle already open on the file denies (deny_read denies read
//   and read_write, deny_write denies write and read_write, deny_read_write
//   denies all). compat and deny_none never conflict.
// - Devices: open_existing with Device::null_device opens the file of that
//   name when the test added one, else a null device (reads deliver 0 bytes,
//   writes take every byte, seeks land on 0). Device::serial_port opens the
//   file of that name when the test added one, else fails with not_found.
// - Every failure carries a code: the fault's own, or when that is 0 (and for
//   the platform's natural failures) the default of its kind: not_found 2,
//   access_denied 13, already_exists 17, too_many_open 24, invalid 22,
//   device_full 28, other 5. describe(code) gives "simulated error <code>".
// - Beyond the run's needs: file_status, link_file, rename_file (with or
//   without replacing), make_folder, list_folder (entries in name order),
//   sync_file and sync_folder work on the same files and folders. A link is
//   a second name for the same bytes. A status's file_id is the file's own
//   number, the same under every link; folders get numbers of their own.
// - Unnamed files (create_unnamed, name_unnamed): refused as invalid, as by
//   a system without them, unless the test sets `unnamed_files`; then
//   create_unnamed needs its folder, and the file it makes is in no folder
//   (file_count does not count it) until name_unnamed names it, which
//   never replaces a file (already_exists).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::testing {

enum class SysOp {
  read,
  write,
  seek,
  is_terminal,
  open_existing,
  create_exclusive,
  file_exists,
  close,
  remove_file,
  allocate,
  release,
  file_status,
  link_file,
  rename_file,
  create_unnamed,
  name_unnamed,
  make_folder,
  list_folder,
  sync_file,
  sync_folder,
};

// Matches calls on every handle.
inline constexpr platform::Handle ANY_HANDLE = -1;

// At most this many files are open at once; the next open is refused.
inline constexpr int MAX_OPEN_FILES = 64;

// One injected fault. Each call matching `op` (and `handle` or `name` when
// given) counts: the first `skip` of them go through, the next one fails.
// A transient fault is gone once it has fired; a persistent one fails every
// matching call from then on.
//
// What failing means, by operation:
// - read, write: `transfer` bytes (at most the bytes the call could move)
//   really move, and the call reports that count with `error`. With error
//   none it is a short transfer: fewer bytes than asked and no error.
// - seek, open_existing, create_exclusive, remove_file: nothing happens and
//   `error` is reported (create_exclusive does not call before_create).
// - close: the handle is released all the same, as POSIX does, and `error`
//   is reported.
// - file_exists: answers false, as when the system could not tell.
// - allocate: returns nullptr.
// A fault with error none on an operation without a transfer is used up
// (it counts and fires) but the call goes on as usual.
// Faults on is_terminal and release are not supported; add_fault refuses them.
//
// Several faults count independently: each call counts for every matching
// fault not yet due, and the earliest-added fault that is due fires.
struct Fault {
  SysOp op;
  int skip = 0;             // let this many matching calls through first
  bool persistent = false;  // false: fail once; true: fail every matching call from then on
  platform::SysError error = platform::SysError::other;
  int code = 0;                          // the system error number reported; 0 = the default of `error`
  platform::Handle handle = ANY_HANDLE;  // read/write/seek/close: only calls on this handle
  std::string name = {};                 // open/create/exists/remove: only calls on this name; empty = any
  std::size_t transfer = 0;              // read/write: bytes moved by the failing call
};

// The system error number a fault reports: its own, or that of its kind.
int code_of(const Fault& fault);

// One logged system call. Fields an operation has no use for keep their
// defaults.
struct SysCall {
  SysOp op = SysOp::read;
  // read/write/seek/is_terminal/close: the handle given; open_existing and
  // create_exclusive: the handle obtained, or -1.
  platform::Handle handle = -1;
  std::string name = {};    // open/create/exists/remove: the name given
  std::size_t size = 0;     // read/write: bytes asked; allocate: bytes asked; release: block size
  std::int64_t offset = 0;  // seek: the offset given
  platform::Whence whence = platform::Whence::start;
  platform::Access access = platform::Access::read;
  platform::Share share = platform::Share::compat;
  platform::Device device = platform::Device::none;  // open_existing: the device given
  // read/write: bytes moved; seek: the new position; allocate: the size of
  // the block given (0 when none); is_terminal/file_exists: 1 for true.
  std::size_t result = 0;
  platform::SysError error = platform::SysError::none;
  int code = 0;           // the error number reported with `error`
  std::string data = {};  // write: all the bytes handed to the call
};

class MemoryPlatform : public platform::Platform {
 public:
  MemoryPlatform();
  ~MemoryPlatform() override;

  // --- Files and directories --------------------------------------------
  // Adds or replaces a file. The parent directories of a name holding '/'
  // are added with it. A name that is a directory is refused (throws).
  void add_file(const std::string& name, std::vector<unsigned char> bytes, bool read_only = false);
  void add_file(const std::string& name, std::string_view bytes, bool read_only = false);
  // Adds a directory and its parents ("a/b" adds "a" too).
  void add_directory(const std::string& name);
  bool has_file(const std::string& name) const;
  // The bytes of a file; throws std::out_of_range when there is none.
  const std::vector<unsigned char>& file(const std::string& name) const;
  std::string file_text(const std::string& name) const;
  std::size_t file_count() const;  // files only, directories not counted

  // --- Console streams ----------------------------------------------------
  // Sets what is_terminal answers for handles 0, 1 and 2. Standard input as
  // a terminal delivers the queued terminal lines; as no terminal, the bytes
  // of set_stdin. Whichever of set_terminals, set_stdin and
  // add_terminal_line comes last decides which; the other content is kept.
  // By default no handle is a terminal and standard input is empty.
  void set_terminals(bool stdin_is_terminal, bool stdout_is_terminal, bool stderr_is_terminal = false);
  // Standard input as a file (seekable) or a pipe (seek fails with invalid):
  // each read delivers min(size, bytes left). Starts reading from byte 0.
  void set_stdin(std::string_view bytes, bool seekable = true);
  // Standard input as a terminal, with one more typed line queued (give its
  // line end too, e.g. "KOLBANDE.94\r\n"). Each read delivers at most the
  // rest of the first queued line, up to the size asked; what is left of it
  // stays for the next read. Reads after the last line deliver 0 bytes.
  // Seeks fail with invalid. A queued line is one the user has typed whole
  // (a line without its line end was ended by Ctrl-D); the terminal holds
  // it once a read has taken part of it: only the rest of a line begun is
  // waiting (input_waiting), the lines after it are yet to be typed.
  void add_terminal_line(std::string_view bytes);
  // The bytes that reached each output stream, all writes together.
  std::string stdout_text() const;
  std::string stderr_text() const;
  std::string output_text(platform::Handle h) const;  // handles 1 to 4
  // The bytes handed to each write call on `h`, one entry per call in order,
  // failing and short writes included (with all the bytes they were given).
  // Taken from the log, so clear_log() starts it afresh.
  std::vector<std::string> writes_to(platform::Handle h) const;

  // --- Process --------------------------------------------------------------
  // The command line as words (the default: no words).
  void set_arguments(std::vector<std::string> words);
  // The command line as one text that the program splits itself.
  void set_command_line_text(std::string text);
  void set_environment(std::vector<std::string> env);
  void set_process_id(std::uint32_t id);  // default 4242

  // --- Faults and hooks -----------------------------------------------------
  void add_fault(Fault f);
  // Called inside create_exclusive before it looks for the file: lets a test
  // make the file appear in between (a lost race).
  std::function<void(const std::string& name)> before_create;

  // --- The log --------------------------------------------------------------
  const std::vector<SysCall>& calls() const;
  std::vector<SysCall> calls_of(SysOp op, platform::Handle h = ANY_HANDLE) const;
  void clear_log();

  // --- Memory accounting of allocate/release ---------------------------------
  std::size_t live_allocations() const;
  std::size_t peak_allocated_bytes() const;  // the most bytes live at once
  std::size_t allocated_bytes() const;       // bytes live now

  // --- Platform -----------------------------------------------------------
  platform::IoResult read(platform::Handle handle, unsigned char* data, std::size_t size) override;
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override;
  platform::SeekResult seek(platform::Handle handle, std::int64_t offset, platform::Whence whence) override;
  bool is_terminal(platform::Handle handle) override;
  bool input_waiting(platform::Handle handle) override;
  platform::OpenResult open_existing(const char* name, platform::Device device, platform::Access access,
                                     platform::Share share) override;
  platform::OpenResult create_exclusive(const char* name, platform::Access access,
                                        platform::Share share) override;
  bool file_exists(const char* name) override;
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
  void release(void* block) override;
  platform::CommandLine command_line() override;
  std::vector<std::string> environment() override;
  std::uint32_t process_id() override;
  platform::ProcessState process_state(std::uint32_t id) override;
  std::uint64_t process_start(std::uint32_t id) override;
  std::string host_name() override { return "memory-host"; }
  std::string describe(int code) override;

  // Whether create_unnamed makes files; false: it refuses, as invalid.
  bool unnamed_files = false;

  // The processes process_state calls running; the platform's own always is.
  std::set<std::uint32_t> running_processes;
  // What process_start tells of each process; 0 (not known) for any other.
  std::map<std::uint32_t, std::uint64_t> process_starts;

 private:
  struct FileNode {
    std::vector<unsigned char> bytes;
    bool read_only = false;
  };
  struct OpenFile {
    std::shared_ptr<FileNode> node;  // null for the null device
    std::string name;
    platform::Access access = platform::Access::read;
    platform::Share share = platform::Share::compat;
    std::int64_t position = 0;
  };
  static constexpr int STANDARD_HANDLE_COUNT = platform::FIRST_FILE_HANDLE;

  std::optional<Fault> take_fault(SysOp op, platform::Handle handle, const std::string& name);
  bool parent_exists(const std::string& name) const;
  platform::SysError share_conflict(const FileNode* node, platform::Access access,
                                    platform::Share share) const;
  platform::Handle free_handle() const;
  platform::Handle add_open_file(OpenFile file);
  bool standard_open(platform::Handle handle) const;
  // What a read or write moving `possible` bytes gives when the system's
  // own answer is `natural`, after the fault due on this call, if any.
  platform::IoResult transfer_outcome(SysOp op, platform::Handle handle, platform::SysError natural,
                                      std::size_t possible);
  void log(SysCall call);
  // Logs `call` with the outcome `result`, an error without a code given
  // the default code of its kind, and hands the outcome back. An open's
  // entry takes the handle obtained.
  template <class Result>
  Result logged(SysCall call, Result result);
  // Takes the fault due on `call`, if any; where it names an error, `result`
  // fails with that error and the fault's code in place of what the call
  // itself gave or would give. Returns whether it did.
  template <class Result>
  bool apply_fault(const SysCall& call, Result& result);

  std::map<std::string, std::shared_ptr<FileNode>> files_;
  std::set<std::string> directories_;
  std::map<platform::Handle, OpenFile> open_files_;

  bool standard_closed_[STANDARD_HANDLE_COUNT] = {};
  std::string output_[STANDARD_HANDLE_COUNT];  // captured bytes of handles 1 to 4
  bool terminal_[3] = {};
  std::string stdin_bytes_;
  std::int64_t stdin_position_ = 0;
  bool stdin_seekable_ = true;
  std::deque<std::string> terminal_lines_;
  bool terminal_line_started_ = false;  // a read has taken part of the first line

  platform::CommandLine command_line_;
  std::vector<std::string> environment_;
  std::uint32_t process_id_ = 4242;

  std::vector<Fault> faults_;
  std::vector<SysCall> calls_;

  std::unordered_map<void*, std::size_t> blocks_;
  std::size_t allocated_bytes_ = 0;
  std::size_t peak_allocated_bytes_ = 0;
};

}  // namespace grid2asc::testing
