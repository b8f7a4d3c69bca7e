// The platform on Win32.
//
// Handles. 0, 1 and 2 are the process's standard input, output and error as
// GetStdHandle gives them at the moment of each call. 3 has no counterpart on
// Win32: its reads and writes fail as invalid. 4 is the printer: the device
// "PRN", opened for writing the first time handle 4 is used; where the system
// has no printer by that name, handle 4 behaves as one that is not open (its
// reads and writes fail as invalid) and the open is tried again on the next
// use. Files opened here get the lowest free handle from FIRST_FILE_HANDLE on,
// an index into a table of system handles; at most WIN32_MAX_OPEN_FILES are
// open at once. No handle is inherited by child processes.
//
// Terminals. A handle is a terminal when the system calls it a character
// device (GetFileType gives FILE_TYPE_CHAR): a console, but also NUL or a
// serial port, just as the system's own test has it. Files and pipes are not.
//
// Moving the read position works on disk files only; on a pipe or a character
// device it fails as invalid (ERROR_SEEK_ON_DEVICE), since the system would
// accept the call there and move nothing.
//
// Names are handed to the ANSI entry points (CreateFileA, DeleteFileA,
// GetFileAttributesA) as the bytes given; the system's own name rules apply
// from there on ('/' and '\' both separate directories, trailing dots and
// blanks of a name are dropped, and names such as COM2 or LPT3 reach devices).
// Every file is opened in binary: bytes pass unchanged both ways.
//
// Devices opened by a name of their own:
//   null device  -> "NUL"
//   serial port  -> "COM1", always without sharing (a communications
//                   resource is opened for exclusive use)
// A directory is never opened: CreateFileA refuses one without
// FILE_FLAG_BACKUP_SEMANTICS, with ERROR_ACCESS_DENIED.
//
// Sharing modes, onto the FILE_SHARE_* flags of the open:
//   compat           FILE_SHARE_READ | FILE_SHARE_WRITE (what the C
//                    runtime's own opens ask for)
//   deny_none        FILE_SHARE_READ | FILE_SHARE_WRITE
//   deny_read        FILE_SHARE_WRITE
//   deny_write       FILE_SHARE_READ
//   deny_read_write  0
// The system enforces them for every open of the file, from any process:
// an open that conflicts fails with ERROR_SHARING_VIOLATION, access_denied.
// FILE_SHARE_DELETE is never given, so a file open here cannot be deleted or
// renamed meanwhile.
//
// The exclusive create is one CreateFileA with CREATE_NEW: atomic, an existing
// file is never touched.
//
// The command line is delivered as one text: what GetCommandLineA holds after
// the program name, for the layer above to split.
//
// Win32 error codes become failure kinds in error_kind below; the code itself
// always travels along as `code`, and describe() gives the system's message.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/win32_platform.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/system_platform.h"

namespace grid2asc::platform {

namespace {

constexpr const char* NULL_DEVICE_NAME = "NUL";
constexpr const char* SERIAL_PORT_NAME = "COM1";
constexpr const char* PRINTER_NAME = "PRN";

// The largest count one ReadFile or WriteFile is asked to move; a larger
// request is cut and reported as the short transfer it then is.
constexpr std::size_t MAX_TRANSFER = std::size_t{1} << 30;

SysError error_kind(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return SysError::not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_DELETE_PENDING:
    case ERROR_CURRENT_DIRECTORY:
      return SysError::access_denied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return SysError::already_exists;
    case ERROR_TOO_MANY_OPEN_FILES:
      return SysError::too_many_open;
    // As on POSIX, a handle that names nothing and a position that cannot be
    // had are faults of the request, not of a device or the file system.
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
    case ERROR_NOACCESS:
      return SysError::invalid;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return SysError::device_full;
    default:
      return SysError::other;
  }
}

int code_of(DWORD code) { return static_cast<int>(code); }

IoResult io_failure(DWORD code, std::size_t count = 0) {
  return IoResult{count, error_kind(code), code_of(code)};
}

OpenResult open_failure(DWORD code) { return OpenResult{-1, error_kind(code), code_of(code)}; }

StatusResult status_failure(DWORD code) { return StatusResult{error_kind(code), code_of(code)}; }

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

DWORD access_flags(Access access) {
  switch (access) {
    case Access::read:
      return GENERIC_READ;
    case Access::write:
      return GENERIC_WRITE;
    case Access::read_write:
      return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ | GENERIC_WRITE;
}

DWORD share_flags(Share share) {
  switch (share) {
    case Share::compat:
    case Share::deny_none:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case Share::deny_read:
      return FILE_SHARE_WRITE;
    case Share::deny_write:
      return FILE_SHARE_READ;
    case Share::deny_read_write:
      return 0;
  }
  return FILE_SHARE_READ | FILE_SHARE_WRITE;
}

DWORD standard_handle_id(Handle handle) {
  switch (handle) {
    case STDIN_HANDLE:
      return STD_INPUT_HANDLE;
    case STDOUT_HANDLE:
      return STD_OUTPUT_HANDLE;
    default:
      return STD_ERROR_HANDLE;
  }
}

bool is_standard_stream(Handle handle) { return handle >= STDIN_HANDLE && handle <= STDERR_HANDLE; }

bool is_file_handle(Handle handle) {
  return handle >= FIRST_FILE_HANDLE && handle < FIRST_FILE_HANDLE + WIN32_MAX_OPEN_FILES;
}

std::size_t slot_of(Handle handle) { return static_cast<std::size_t>(handle - FIRST_FILE_HANDLE); }

bool table_full(const std::array<void*, WIN32_MAX_OPEN_FILES>& files) {
  for (const void* file : files) {
    if (file == nullptr) return false;
  }
  return true;
}

}  // namespace

std::string_view text_after_program_name(std::string_view command_line) {
  if (command_line.empty()) return {};
  if (command_line.front() == '"') {
    const std::size_t closing = command_line.find('"', 1);
    if (closing == std::string_view::npos) return {};
    return command_line.substr(closing + 1);
  }
  const std::size_t blank = command_line.find_first_of(" \t");
  if (blank == std::string_view::npos) return {};
  return command_line.substr(blank);
}

Win32Platform::Win32Platform() {
  const UINT previous = ::SetErrorMode(0);
  ::SetErrorMode(previous | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

Win32Platform::~Win32Platform() {
  for (void*& file : files_) {
    if (file != nullptr) ::CloseHandle(file);
    file = nullptr;
  }
  if (printer_ != nullptr) ::CloseHandle(printer_);
}

void* Win32Platform::system_handle(Handle handle) {
  if (is_standard_stream(handle)) {
    const HANDLE standard = ::GetStdHandle(standard_handle_id(handle));
    return usable(standard) ? standard : nullptr;
  }
  if (handle == PRINTER_HANDLE) {
    if (printer_ == nullptr) {
      const HANDLE opened = ::CreateFileA(PRINTER_NAME, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (usable(opened)) printer_ = opened;
    }
    return printer_;
  }
  if (is_file_handle(handle)) return files_[slot_of(handle)];
  return nullptr;
}

IoResult Win32Platform::read(Handle handle, unsigned char* data, std::size_t size) {
  const HANDLE from = system_handle(handle);
  if (from == nullptr) return io_failure(ERROR_INVALID_HANDLE);
  if (size > MAX_TRANSFER) size = MAX_TRANSFER;
  DWORD got = 0;
  if (::ReadFile(from, data, static_cast<DWORD>(size), &got, nullptr) == 0) {
    const DWORD code = ::GetLastError();
    // The writing end of a pipe has been closed: that is the end of the input.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return IoResult{};
    return io_failure(code);
  }
  return IoResult{got, SysError::none, 0};
}

IoResult Win32Platform::write(Handle handle, const unsigned char* data, std::size_t size) {
  const HANDLE to = system_handle(handle);
  if (to == nullptr) return io_failure(ERROR_INVALID_HANDLE);
  if (size > MAX_TRANSFER) size = MAX_TRANSFER;
  DWORD put = 0;
  if (::WriteFile(to, data, static_cast<DWORD>(size), &put, nullptr) == 0) {
    return io_failure(::GetLastError(), put);
  }
  return IoResult{put, SysError::none, 0};
}

SeekResult Win32Platform::seek(Handle handle, std::int64_t offset, Whence whence) {
  const HANDLE file = system_handle(handle);
  if (file == nullptr) return SeekResult{0, SysError::invalid, code_of(ERROR_INVALID_HANDLE)};
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    return SeekResult{0, SysError::invalid, code_of(ERROR_SEEK_ON_DEVICE)};
  }
  DWORD method = FILE_BEGIN;
  switch (whence) {
    case Whence::start:
      method = FILE_BEGIN;
      break;
    case Whence::current:
      method = FILE_CURRENT;
      break;
    case Whence::end:
      method = FILE_END;
      break;
  }
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER at{};
  if (::SetFilePointerEx(file, distance, &at, method) == 0) {
    const DWORD code = ::GetLastError();
    return SeekResult{0, error_kind(code), code_of(code)};
  }
  return SeekResult{at.QuadPart, SysError::none, 0};
}

bool Win32Platform::is_terminal(Handle handle) {
  const HANDLE stream = system_handle(handle);
  return stream != nullptr && ::GetFileType(stream) == FILE_TYPE_CHAR;
}

OpenResult Win32Platform::adopt(void* opened) {
  for (std::size_t slot = 0; slot < files_.size(); ++slot) {
    if (files_[slot] == nullptr) {
      files_[slot] = opened;
      return OpenResult{FIRST_FILE_HANDLE + static_cast<Handle>(slot), SysError::none, 0};
    }
  }
  ::CloseHandle(opened);
  return open_failure(ERROR_TOO_MANY_OPEN_FILES);
}

OpenResult Win32Platform::open_existing(const char* name, Device device, Access access,
                                        Share share) {
  const char* path = name;
  DWORD sharing = share_flags(share);
  switch (device) {
    case Device::none:
      break;
    case Device::null_device:
      path = NULL_DEVICE_NAME;
      break;
    case Device::serial_port:
      path = SERIAL_PORT_NAME;
      sharing = 0;
      break;
  }
  if (path == nullptr) return open_failure(ERROR_INVALID_PARAMETER);
  // Checked first, so that a full table opens nothing at all.
  if (table_full(files_)) return open_failure(ERROR_TOO_MANY_OPEN_FILES);

  const HANDLE opened = ::CreateFileA(path, access_flags(access), sharing, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!usable(opened)) return open_failure(::GetLastError());
  return adopt(opened);
}

OpenResult Win32Platform::create_exclusive(const char* name, Access access, Share share) {
  if (name == nullptr) return open_failure(ERROR_INVALID_PARAMETER);
  // Checked first: a create that could not be given a handle would leave a
  // file behind.
  if (table_full(files_)) return open_failure(ERROR_TOO_MANY_OPEN_FILES);

  const HANDLE created = ::CreateFileA(name, access_flags(access), share_flags(share), nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!usable(created)) return open_failure(::GetLastError());
  return adopt(created);
}

bool Win32Platform::file_exists(const char* name) {
  return name != nullptr && ::GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

StatusResult Win32Platform::close(Handle handle) {
  if (is_file_handle(handle)) {
    void*& file = files_[slot_of(handle)];
    if (file == nullptr) return status_failure(ERROR_INVALID_HANDLE);
    const HANDLE closing = file;
    // The slot is free whatever CloseHandle says: the handle is gone either way.
    file = nullptr;
    if (::CloseHandle(closing) == 0) return status_failure(::GetLastError());
    return StatusResult{};
  }
  if (is_standard_stream(handle)) {
    const DWORD id = standard_handle_id(handle);
    const HANDLE standard = ::GetStdHandle(id);
    if (!usable(standard)) return status_failure(ERROR_INVALID_HANDLE);
    ::SetStdHandle(id, nullptr);
    if (::CloseHandle(standard) == 0) return status_failure(::GetLastError());
    return StatusResult{};
  }
  if (handle == PRINTER_HANDLE && printer_ != nullptr) {
    const HANDLE closing = printer_;
    printer_ = nullptr;
    if (::CloseHandle(closing) == 0) return status_failure(::GetLastError());
    return StatusResult{};
  }
  return status_failure(ERROR_INVALID_HANDLE);
}

StatusResult Win32Platform::remove_file(const char* name) {
  if (name == nullptr) return status_failure(ERROR_INVALID_PARAMETER);
  if (::DeleteFileA(name) == 0) return status_failure(::GetLastError());
  return StatusResult{};
}

void* Win32Platform::allocate(std::size_t size) {
  // Every successful request gets a block of its own, also one of 0 bytes.
  return std::malloc(size == 0 ? 1 : size);
}

void Win32Platform::release(void* block) { std::free(block); }

CommandLine Win32Platform::command_line() {
  CommandLine line;
  line.is_one_text = true;
  const char* whole = ::GetCommandLineA();
  if (whole != nullptr) line.text = std::string(text_after_program_name(whole));
  return line;
}

std::vector<std::string> Win32Platform::environment() {
  std::vector<std::string> texts;
  char* block = ::GetEnvironmentStringsA();
  if (block == nullptr) return texts;
  // NAME=VALUE texts one after the other, each ended by NUL, the last one
  // followed by another NUL.
  for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
    texts.emplace_back(entry);
  }
  ::FreeEnvironmentStringsA(block);
  return texts;
}

std::uint32_t Win32Platform::process_id() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

std::string Win32Platform::describe(int code) {
  char buffer[512] = {};
  // One line, without the system's line breaks, in the user's language.
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr,
      static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length < sizeof buffer ? length : 0);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
  // The system's messages are sentences; a cause text carries no full stop.
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  return text;
}

std::unique_ptr<Platform> make_system_platform([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  // The arguments come from the command line as the system delivers it, one
  // text, not from the C runtime's own splitting of it.
  return std::make_unique<Win32Platform>();
}

}  // namespace grid2asc::platform
