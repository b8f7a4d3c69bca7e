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
// Whether input waits. A console in its usual line mode hands a line over
// only once Enter was pressed, and holds the rest of a long line until it
// is read: what it holds is waiting. A console without line input waits
// when no key is queued, a pipe when no byte is in it; files and other
// devices never wait.
//
// Messages (write_text, names held as UTF-8): to a console through
// WriteConsoleW, every character shown whatever the console's code page;
// to a file or a pipe in the console's output code page (the ANSI code
// page where the process has no console), as cmd.exe writes them. The
// same code page is the one of a list that is neither UTF-8 nor marked
// (name_of_console_page_bytes). write() passes bytes unchanged, always.
//
// Letter case (folded_name): LCMapStringEx with the invariant locale,
// unit for unit, the system's table of capitals that its file systems
// compare names by. A process's start (process_start): its creation time;
// this process's own, the time it first asked.
//
// Moving the read position works on disk files only; on a pipe or a character
// device it fails as invalid (ERROR_SEEK_ON_DEVICE), since the system would
// accept the call there and move nothing.
//
// Names. The program holds a name as the bytes it was given, in one of two
// forms (NameForm, fixed when the platform is made):
//   - console_code_page (grid2asc): text of the code page the name came
//     in, the console's input code page when standard input is a console
//     (what was typed there, and the command line, which is handed up in
//     that code page too), the ANSI code page otherwise (a name read from a
//     file or a pipe);
//   - utf8 (grid2asc-batch): the UTF-8 of the system's 16-bit text as
//     win32_utf8.h spells it, which carries every name the system can give,
//     from the command line to the system call and back from a listing.
//     What the console's code page makes of such a name, typed, is told by
//     console_bytes and name_of_console_bytes: a name with a character that
//     code page cannot hold has no typed form at all, never a look-alike.
// Bytes that are no text of their form fail as an invalid name. The name then reaches the wide
// entry points (CreateFileW, DeleteFileW, GetFileAttributesW) as the verbatim
// full path that win32_path.h makes of it: the system's reserved device
// names (NUL.A.B, sub\NUL.txt, COM2.94, CONIN$) are files there like any
// other name, and no path limit of 260 characters applies. A name that can
// name no file ("\\.\COM2", "\\?\pipe\x") fails as not found, and an open that
// nevertheless ends on something other than a disk file (a named pipe on a
// share) is closed at once and refused access. Every file is opened in
// binary: bytes pass unchanged both ways.
//
// Devices opened by a name of their own, the only opens that reach a device:
//   null device  -> "NUL"
//   serial port  -> "COM1", always without sharing (a communications
//                   resource is opened for exclusive use)
// A directory is never opened: CreateFileW refuses one without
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
// The exclusive create is one CreateFileW with CREATE_NEW: atomic, an existing
// file is never touched.
//
// The command line is delivered as one text: what GetCommandLineW holds after
// the program name (skipped by the C runtime's rule), in the names' form, for
// the layer above to split; never the C runtime's argv, whose best fit would
// turn a character the ANSI code page lacks into a look-alike (Omega for
// Ω). In a code page, a character it cannot hold becomes "?", never a
// look-alike: such an argument names no file.
//
// Identity (file_status): the volume's serial number and the file's index
// on it, which every name of one file shares. A folder's entries need no
// flush of their own on Windows (sync_folder succeeds at once): the file
// systems keep their folders in a journal of their own, and a folder
// cannot be opened for flushing without privileges a user lacks.
//
// Error boxes. The system's boxes for a drive without a medium or a missing
// file are turned off for the calling thread around every call that reaches
// a name or a file (SetThreadErrorMode), never for the whole process: each
// thread that uses a platform gets the mode for its own calls, and no other
// thread's mode is changed for a moment behind its back.
//
// Win32 error codes become failure kinds in error_kind below; the code itself
// always travels along as `code`. describe() gives fixed English words with
// the code for the codes a run is likely to meet, the same on every machine
// whatever its language, and the system's own English message for any
// other code (its message in the user's language where it has no English
// one), so that every code reported comes with words.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/win32_platform.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/system_platform.h"
#include "platform/win32_command_line.h"
#include "platform/win32_folders.h"
#include "platform/win32_path.h"
#include "platform/win32_utf8.h"

namespace grid2asc::platform {

namespace {

constexpr const wchar_t* NULL_DEVICE_NAME = L"NUL";
constexpr const wchar_t* SERIAL_PORT_NAME = L"COM1";
constexpr const wchar_t* PRINTER_NAME = L"PRN";

// The largest count one ReadFile or WriteFile is asked to move; a larger
// request is cut and reported as the short transfer it then is.
constexpr std::size_t MAX_TRANSFER = std::size_t{1} << 30;

// ERROR_DISK_QUOTA_EXCEEDED, which not every winerror.h names: the user's
// share of the disk is used up, a full disk as far as the writer can tell.
constexpr DWORD DISK_QUOTA_EXCEEDED = 1295;

SysError error_kind(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_UNIT: return SysError::not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_DELETE_PENDING:
    case ERROR_CURRENT_DIRECTORY: return SysError::access_denied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return SysError::already_exists;
    case ERROR_TOO_MANY_OPEN_FILES: return SysError::too_many_open;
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
    case ERROR_NO_UNICODE_TRANSLATION:
    case ERROR_DIRECTORY: return SysError::invalid;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case DISK_QUOTA_EXCEEDED: return SysError::device_full;
    default: return SysError::other;
  }
}

// Fixed English words for the codes an open, a read or a write is likely to
// meet; describe() gives every other code by its number alone.
std::string_view error_text(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "path not found";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many open files";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_INVALID_HANDLE: return "invalid handle";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "not enough memory";
    case ERROR_INVALID_DRIVE: return "no such drive";
    case ERROR_WRITE_PROTECT: return "the medium is write-protected";
    case ERROR_BAD_UNIT: return "no such device";
    case ERROR_NOT_READY: return "the device is not ready";
    case ERROR_CRC: return "data error (cyclic redundancy check)";
    case ERROR_SEEK: return "the drive cannot find the area asked for";
    case ERROR_WRITE_FAULT: return "the device cannot be written";
    case ERROR_READ_FAULT: return "the device cannot be read";
    case ERROR_GEN_FAILURE: return "a device attached to the system is not working";
    case ERROR_SHARING_VIOLATION: return "the file is in use by another process";
    case ERROR_LOCK_VIOLATION: return "part of the file is locked by another process";
    case ERROR_HANDLE_EOF: return "end of file";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return "the disk is full";
    case ERROR_NOT_SUPPORTED: return "the request is not supported";
    case ERROR_BAD_NETPATH: return "network path not found";
    case ERROR_NETWORK_BUSY: return "the network is busy";
    case ERROR_UNEXP_NET_ERR: return "unexpected network error";
    case ERROR_NETNAME_DELETED: return "the network name is no longer available";
    case ERROR_NETWORK_ACCESS_DENIED: return "network access denied";
    case ERROR_BAD_NET_NAME: return "network name not found";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "the file already exists";
    case ERROR_INVALID_PARAMETER: return "invalid parameter";
    case ERROR_BROKEN_PIPE: return "the pipe has been ended";
    case ERROR_SEM_TIMEOUT: return "the operation timed out";
    case ERROR_INVALID_NAME: return "invalid file name";
    case ERROR_NEGATIVE_SEEK: return "position before the start of the file";
    case ERROR_SEEK_ON_DEVICE: return "no position on a device or pipe";
    case ERROR_BAD_PATHNAME: return "invalid path";
    case ERROR_FILENAME_EXCED_RANGE: return "file name too long";
    case ERROR_NO_DATA: return "the pipe is being closed";
    case ERROR_DIRECTORY: return "invalid folder name";
    case ERROR_OPERATION_ABORTED: return "the operation was aborted";
    case ERROR_NOACCESS: return "invalid memory access";
    case ERROR_NO_UNICODE_TRANSLATION: return "the name is no text of its code page";
    case ERROR_IO_DEVICE: return "input/output error on the device";
    case ERROR_CANT_ACCESS_FILE: return "the file cannot be accessed";
    case ERROR_DELETE_PENDING: return "the file is being deleted";
    case DISK_QUOTA_EXCEEDED: return "the disk quota is exceeded";
    case ERROR_PIPE_NOT_CONNECTED: return "no process is on the other end of the pipe";
    case ERROR_NOT_SAME_DEVICE: return "the file cannot be moved to another drive";
    case ERROR_DIR_NOT_EMPTY: return "the folder is not empty";
    case ERROR_INVALID_FUNCTION: return "the function is not supported here";
    default: return {};
  }
}

// The system's error boxes off for the calling thread while it lives.
class QuietErrors {
 public:
  QuietErrors() {
    if (::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_) == 0)
      previous_ = NOT_SET;
  }
  ~QuietErrors() {
    if (previous_ != NOT_SET) ::SetThreadErrorMode(previous_, nullptr);
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  static constexpr DWORD NOT_SET = ~DWORD{0};
  DWORD previous_ = NOT_SET;
};

// The system's own message for `code`, in English where it has one, with
// its line ends and final stop taken off; empty when it has none.
std::wstring system_message(DWORD code) {
  constexpr DWORD FLAGS = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t text[512];
  DWORD length = ::FormatMessageW(FLAGS, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text,
                                  static_cast<DWORD>(std::size(text)), nullptr);
  if (length == 0) {
    length = ::FormatMessageW(FLAGS, nullptr, code, 0, text, static_cast<DWORD>(std::size(text)), nullptr);
  }
  std::wstring message(text, length);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ' ||
                              message.back() == L'.')) {
    message.pop_back();
  }
  for (wchar_t& c : message) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  return message;
}

// Wide text in a code page, every character as itself: nullopt when the
// code page cannot hold one of them.
std::optional<std::string> exact_narrow_text(std::wstring_view text, unsigned code_page) {
  if (text.empty()) return std::string();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int size = static_cast<int>(text.size());
  // The UTF code pages take neither the flag nor the question.
  const bool utf = code_page == CP_UTF8 || code_page == CP_UTF7;
  BOOL used_default = FALSE;
  BOOL* asked = utf ? nullptr : &used_default;
  DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
  int length = ::WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, asked);
  if (length == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    length = ::WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, asked);
  }
  if (length <= 0 || used_default) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (::WideCharToMultiByte(code_page, flags, text.data(), size, bytes.data(), length, nullptr, asked) !=
          length ||
      used_default)
    return std::nullopt;
  return bytes;
}

FileKind kind_of(DWORD attributes, DWORD type) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::directory;
  switch (type) {
    case FILE_TYPE_DISK: return FileKind::regular;
    case FILE_TYPE_CHAR: return FileKind::device;
    case FILE_TYPE_PIPE: return FileKind::fifo;
    default: return FileKind::other;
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
    case Access::read: return GENERIC_READ;
    case Access::write: return GENERIC_WRITE;
    case Access::read_write: return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ | GENERIC_WRITE;
}

DWORD share_flags(Share share) {
  switch (share) {
    case Share::compat:
    case Share::deny_none: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case Share::deny_read: return FILE_SHARE_WRITE;
    case Share::deny_write: return FILE_SHARE_READ;
    case Share::deny_read_write: return 0;
  }
  return FILE_SHARE_READ | FILE_SHARE_WRITE;
}

DWORD standard_handle_id(Handle handle) {
  switch (handle) {
    case STDIN_HANDLE: return STD_INPUT_HANDLE;
    case STDOUT_HANDLE: return STD_OUTPUT_HANDLE;
    default: return STD_ERROR_HANDLE;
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

Win32Platform::Win32Platform(NameForm form) : form_(form) {}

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
      const HANDLE opened = ::CreateFileW(PRINTER_NAME, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (usable(opened)) printer_ = opened;
    }
    return printer_;
  }
  if (is_file_handle(handle)) return files_[slot_of(handle)];
  return nullptr;
}

IoResult Win32Platform::read(Handle handle, unsigned char* data, std::size_t size) {
  const QuietErrors quiet;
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
  const QuietErrors quiet;
  const HANDLE to = system_handle(handle);
  if (to == nullptr) return io_failure(ERROR_INVALID_HANDLE);
  if (size > MAX_TRANSFER) size = MAX_TRANSFER;
  DWORD put = 0;
  if (::WriteFile(to, data, static_cast<DWORD>(size), &put, nullptr) == 0) {
    return io_failure(::GetLastError(), put);
  }
  return IoResult{put, SysError::none, 0};
}

IoResult Win32Platform::write_text(Handle handle, const unsigned char* data, std::size_t size) {
  // Names in a code page are shown as the bytes they are, as grid2asc shows
  // them; and only the standard streams carry messages.
  if (form_ != NameForm::utf8 || !is_standard_stream(handle)) return write(handle, data, size);
  const QuietErrors quiet;
  const HANDLE to = system_handle(handle);
  if (to == nullptr) return io_failure(ERROR_INVALID_HANDLE);
  if (size > MAX_TRANSFER) size = MAX_TRANSFER;
  std::size_t used = 0;
  std::wstring text = wide_of_text<wchar_t>(std::string_view(reinterpret_cast<const char*>(data), size), used);
  if (used == 0 && size > 0) {
    // Nothing but a cut sequence, and nothing to finish it: no text.
    text = L"\uFFFD";
    used = size;
  }
  DWORD mode = 0;
  if (::GetConsoleMode(to, &mode) != 0) {
    // A console shows every character as itself, whatever its code page.
    constexpr std::size_t CONSOLE_CHUNK = 8192;
    for (std::size_t at = 0; at < text.size();) {
      const DWORD chunk = static_cast<DWORD>(std::min(text.size() - at, CONSOLE_CHUNK));
      DWORD put = 0;
      if (::WriteConsoleW(to, text.data() + at, chunk, &put, nullptr) == 0) return io_failure(::GetLastError());
      if (put == 0) return io_failure(ERROR_WRITE_FAULT);
      at += put;
    }
    return IoResult{used, SysError::none, 0};
  }
  // A file or a pipe gets the console's code page, as cmd.exe's own output
  // and grid2asc's; a character it cannot hold becomes its default
  // character, never a look-alike.
  const std::string bytes = narrow_text(text, console_code_page());
  for (std::size_t at = 0; at < bytes.size();) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(bytes.size() - at);
    if (::WriteFile(to, bytes.data() + at, chunk, &put, nullptr) == 0) return io_failure(::GetLastError());
    if (put == 0) return io_failure(ERROR_WRITE_FAULT);
    at += put;
  }
  return IoResult{used, SysError::none, 0};
}

SeekResult Win32Platform::seek(Handle handle, std::int64_t offset, Whence whence) {
  const HANDLE file = system_handle(handle);
  if (file == nullptr) return SeekResult{0, SysError::invalid, code_of(ERROR_INVALID_HANDLE)};
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    return SeekResult{0, SysError::invalid, code_of(ERROR_SEEK_ON_DEVICE)};
  }
  DWORD method = FILE_BEGIN;
  switch (whence) {
    case Whence::start: method = FILE_BEGIN; break;
    case Whence::current: method = FILE_CURRENT; break;
    case Whence::end: method = FILE_END; break;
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

bool Win32Platform::input_waiting(Handle handle) {
  const HANDLE stream = system_handle(handle);
  if (stream == nullptr) return true;  // the read fails at once
  switch (::GetFileType(stream)) {
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      if (::GetConsoleMode(stream, &mode) == 0) return true;  // NUL, a serial port
      if ((mode & ENABLE_LINE_INPUT) != 0) return true;
      DWORD events = 0;
      return ::GetNumberOfConsoleInputEvents(stream, &events) == 0 || events > 0;
    }
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // A pipe whose writer has gone reads its end at once.
      return ::PeekNamedPipe(stream, nullptr, 0, nullptr, &available, nullptr) == 0 || available > 0;
    }
    default: return true;
  }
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

OpenResult Win32Platform::open_existing(const char* name, Device device, Access access, Share share) {
  const QuietErrors quiet;
  if (name == nullptr) return open_failure(ERROR_INVALID_PARAMETER);
  // Checked first, so that a full table opens nothing at all.
  if (table_full(files_)) return open_failure(ERROR_TOO_MANY_OPEN_FILES);

  if (device != Device::none) {
    const bool serial = device == Device::serial_port;
    const HANDLE opened = ::CreateFileW(serial ? SERIAL_PORT_NAME : NULL_DEVICE_NAME, access_flags(access),
                                        serial ? 0 : share_flags(share), nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!usable(opened)) return open_failure(::GetLastError());
    return adopt(opened);
  }
  const PathResult path = system_path(name);
  if (path.code != ERROR_SUCCESS) return open_failure(path.code);
  const HANDLE opened = ::CreateFileW(path.path.c_str(), access_flags(access), share_flags(share), nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!usable(opened)) return open_failure(::GetLastError());
  return adopt_disk_file(opened);
}

OpenResult Win32Platform::create_exclusive(const char* name, Access access, Share share) {
  const QuietErrors quiet;
  if (name == nullptr) return open_failure(ERROR_INVALID_PARAMETER);
  // Checked first: a create that could not be given a handle would leave a
  // file behind.
  if (table_full(files_)) return open_failure(ERROR_TOO_MANY_OPEN_FILES);

  const PathResult path = system_path(name);
  if (path.code != ERROR_SUCCESS) return open_failure(path.code);
  const HANDLE created = ::CreateFileW(path.path.c_str(), access_flags(access), share_flags(share), nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!usable(created)) return open_failure(::GetLastError());
  return adopt_disk_file(created);
}

bool Win32Platform::file_exists(const char* name) {
  const QuietErrors quiet;
  if (name == nullptr) return false;
  const PathResult path = system_path(name);
  return path.code == ERROR_SUCCESS && ::GetFileAttributesW(path.path.c_str()) != INVALID_FILE_ATTRIBUTES;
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
  const QuietErrors quiet;
  if (name == nullptr) return status_failure(ERROR_INVALID_PARAMETER);
  const PathResult path = system_path(name);
  if (path.code != ERROR_SUCCESS) return status_failure(path.code);
  if (::DeleteFileW(path.path.c_str()) == 0) return status_failure(::GetLastError());
  return StatusResult{};
}

FileStatus Win32Platform::file_status(const char* name) {
  const QuietErrors quiet;
  FileStatus status;
  const auto failed = [&status](DWORD code) {
    status.error = error_kind(code);
    status.code = code_of(code);
    return status;
  };
  if (name == nullptr) return failed(ERROR_INVALID_PARAMETER);
  const PathResult path = system_path(name);
  if (path.code != ERROR_SUCCESS) return failed(path.code);
  // Attributes only, every kind of sharing allowed, a folder too; links
  // are followed to their file.
  const HANDLE file = ::CreateFileW(path.path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!usable(file)) {
    const DWORD code = ::GetLastError();
    // A file held open without sharing (a paging file) still tells its
    // kind and size, without its identity.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (code == ERROR_SHARING_VIOLATION &&
        ::GetFileAttributesExW(path.path.c_str(), GetFileExInfoStandard, &data) != 0) {
      status.kind = kind_of(data.dwFileAttributes, FILE_TYPE_DISK);
      status.size = static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
      return status;
    }
    return failed(code);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  const DWORD code = known ? ERROR_SUCCESS : ::GetLastError();
  const DWORD type = ::GetFileType(file);
  ::CloseHandle(file);
  if (!known) return failed(code);
  status.kind = kind_of(info.dwFileAttributes, type);
  status.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  status.volume = info.dwVolumeSerialNumber;
  status.file_id = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return status;
}

StatusResult Win32Platform::link_file(const char* existing, const char* new_name) {
  const QuietErrors quiet;
  if (existing == nullptr || new_name == nullptr) return status_failure(ERROR_INVALID_PARAMETER);
  const PathResult from = system_path(existing);
  if (from.code != ERROR_SUCCESS) return status_failure(from.code);
  const PathResult to = system_path(new_name);
  if (to.code != ERROR_SUCCESS) return status_failure(to.code);
  if (::CreateHardLinkW(to.path.c_str(), from.path.c_str(), nullptr) == 0)
    return status_failure(::GetLastError());
  return StatusResult{};
}

StatusResult Win32Platform::rename_file(const char* from, const char* to, bool replace) {
  const QuietErrors quiet;
  if (from == nullptr || to == nullptr) return status_failure(ERROR_INVALID_PARAMETER);
  const PathResult source = system_path(from);
  if (source.code != ERROR_SUCCESS) return status_failure(source.code);
  const PathResult target = system_path(to);
  if (target.code != ERROR_SUCCESS) return status_failure(target.code);
  // Without the flag the move fails with ERROR_ALREADY_EXISTS when the
  // target is there: the check and the move are one step of the system's.
  const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (::MoveFileExW(source.path.c_str(), target.path.c_str(), flags) == 0)
    return status_failure(::GetLastError());
  return StatusResult{};
}

StatusResult Win32Platform::make_folder(const char* name) {
  const QuietErrors quiet;
  if (name == nullptr) return status_failure(ERROR_INVALID_PARAMETER);
  const PathResult path = system_path(name);
  if (path.code != ERROR_SUCCESS) return status_failure(path.code);
  if (::CreateDirectoryW(path.path.c_str(), nullptr) == 0) return status_failure(::GetLastError());
  return StatusResult{};
}

FolderListing Win32Platform::list_folder(const char* name) {
  const QuietErrors quiet;
  FolderListing listing;
  const auto failed = [&listing](DWORD code) {
    listing.names.clear();
    listing.error = error_kind(code);
    listing.code = code_of(code);
    return listing;
  };
  if (name == nullptr) return failed(ERROR_INVALID_PARAMETER);
  const PathResult path = system_path(name);
  if (path.code != ERROR_SUCCESS) return failed(path.code);
  std::wstring pattern = path.path;
  if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (!usable(search)) {
    const DWORD code = ::GetLastError();
    // Only a drive's root can hold no entry at all, not even "." and "..".
    if (code == ERROR_FILE_NOT_FOUND) return listing;
    return failed(code);
  }
  DWORD code = ERROR_SUCCESS;
  do {
    const std::wstring_view entry_name(entry.cFileName);
    if (entry_name == L"." || entry_name == L"..") continue;
    if (form_ == NameForm::utf8) {
      listing.names.push_back(utf8_of_wide(entry_name));
    } else {
      // A name the code page cannot hold would come back as another name.
      std::optional<std::string> held = exact_narrow_text(entry_name, name_code_page());
      if (!held) {
        code = ERROR_NO_UNICODE_TRANSLATION;
        break;
      }
      listing.names.push_back(std::move(*held));
    }
  } while (::FindNextFileW(search, &entry) != 0);
  if (code == ERROR_SUCCESS) code = ::GetLastError();
  ::FindClose(search);
  if (code != ERROR_NO_MORE_FILES) return failed(code);
  return listing;
}

StatusResult Win32Platform::sync_file(Handle handle) {
  const QuietErrors quiet;
  const HANDLE file = system_handle(handle);
  if (file == nullptr) return status_failure(ERROR_INVALID_HANDLE);
  if (::FlushFileBuffers(file) == 0) return status_failure(::GetLastError());
  return StatusResult{};
}

// See the notes at the top: nothing to flush.
StatusResult Win32Platform::sync_folder(const char* name) {
  if (name == nullptr) return status_failure(ERROR_INVALID_PARAMETER);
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
  const wchar_t* whole = ::GetCommandLineW();
  if (whole != nullptr) {
    line.text = held_name(text_after_program_name(std::wstring_view(whole)));
  }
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

ProcessState Win32Platform::process_state(std::uint32_t id) {
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id);
  if (process == nullptr) {
    const DWORD code = ::GetLastError();
    // No process of that number; one of another user's is there all the same.
    if (code == ERROR_INVALID_PARAMETER) return ProcessState::gone;
    if (code == ERROR_ACCESS_DENIED) return ProcessState::running;
    return ProcessState::unknown;
  }
  // A process that has ended but is still held open by someone has an exit
  // code; STILL_ACTIVE alone could be one, so the wait tells.
  DWORD exit_code = 0;
  const bool has_code = ::GetExitCodeProcess(process, &exit_code) != 0;
  const DWORD waited = ::WaitForSingleObject(process, 0);
  ::CloseHandle(process);
  if (waited == WAIT_TIMEOUT) return ProcessState::running;
  if (waited == WAIT_OBJECT_0) return ProcessState::gone;
  if (has_code) return exit_code == STILL_ACTIVE ? ProcessState::running : ProcessState::gone;
  return ProcessState::unknown;
}

std::uint64_t Win32Platform::process_start(std::uint32_t id) {
  if (id == ::GetCurrentProcessId()) {
    // The time of the first asking, once for the whole process.
    static const std::uint64_t own = [] {
      FILETIME now{};
      ::GetSystemTimeAsFileTime(&now);
      return ((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) * 100;
    }();
    return own;
  }
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return 0;
  FILETIME created{};
  FILETIME ended{};
  FILETIME kernel{};
  FILETIME user{};
  const bool known = ::GetProcessTimes(process, &created, &ended, &kernel, &user) != 0;
  ::CloseHandle(process);
  if (!known) return 0;
  // In 100 ns since 1601, as the system's clock.
  return ((std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime) * 100;
}

std::string Win32Platform::folded_name(std::string_view name) {
  const std::optional<std::wstring> text = wide_name(name);
  if (!text || text->empty() || text->size() > static_cast<std::size_t>(INT_MAX)) return std::string(name);
  // Unit for unit, by the system's own table of capitals, the one its file
  // systems compare names by (not the user's language's).
  const int size = static_cast<int>(text->size());
  std::wstring upper(text->size(), L'\0');
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text->data(), size, upper.data(), size, nullptr,
                      nullptr, 0) != size) {
    return std::string(name);
  }
  return held_name(upper);
}

std::string Win32Platform::working_folder() { return held_name(current_folder()); }

std::string Win32Platform::host_name() {
  wchar_t name[256];
  DWORD size = static_cast<DWORD>(std::size(name));
  if (::GetComputerNameExW(ComputerNameDnsHostname, name, &size) != 0) return held_name({name, size});
  size = static_cast<DWORD>(std::size(name));
  if (::GetComputerNameW(name, &size) != 0) return held_name({name, size});
  return {};
}

std::string Win32Platform::describe(int code) {
  // A fixed English text and the code: the same bytes on every machine, and
  // readable on any console, whatever the user's language and code pages.
  const std::string number = "Windows error " + std::to_string(static_cast<DWORD>(code));
  const std::string_view text = error_text(static_cast<DWORD>(code));
  if (!text.empty()) return std::string(text) + " (" + number + ")";
  const std::wstring message = system_message(static_cast<DWORD>(code));
  if (message.empty()) return number;
  return held_name(message) + " (" + number + ")";
}

unsigned Win32Platform::name_code_page() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (usable(input) && ::GetConsoleMode(input, &mode) != 0) {
    const UINT console = ::GetConsoleCP();
    if (console != 0) return console;
  }
  return CP_ACP;
}

unsigned Win32Platform::console_code_page() {
  const UINT console = ::GetConsoleOutputCP();
  return console != 0 ? console : ::GetACP();
}

std::optional<std::string> Win32Platform::name_of_console_page_bytes(std::string_view bytes) {
  if (form_ != NameForm::utf8) return std::nullopt;
  const std::optional<std::wstring> text = wide_text(bytes, console_code_page());
  if (!text) return std::nullopt;
  return utf8_of_wide(std::wstring_view(*text));
}

std::optional<std::wstring> Win32Platform::wide_name(std::string_view name) const {
  if (form_ == NameForm::utf8) return wide_of_utf8<wchar_t>(name);
  return wide_text(name, name_code_page());
}

std::string Win32Platform::held_name(std::wstring_view text) const {
  if (form_ == NameForm::utf8) return utf8_of_wide(text);
  return narrow_text(text, name_code_page());
}

std::optional<std::string> Win32Platform::console_bytes(std::string_view name) {
  if (form_ == NameForm::console_code_page) return std::string(name);
  const std::optional<std::wstring> text = wide_name(name);
  if (!text) return std::nullopt;
  std::optional<std::string> bytes = exact_narrow_text(*text, name_code_page());
  // Read back, the bytes must give the very same name.
  if (!bytes || wide_text(*bytes, name_code_page()) != text) return std::nullopt;
  return bytes;
}

std::optional<std::string> Win32Platform::name_of_console_bytes(std::string_view bytes) {
  if (form_ == NameForm::console_code_page) return std::string(bytes);
  const std::optional<std::wstring> text = wide_text(bytes, name_code_page());
  if (!text) return std::nullopt;
  return utf8_of_wide(std::wstring_view(*text));
}

Win32Platform::PathResult Win32Platform::system_path(const char* name) const {
  PathResult result;
  const std::optional<std::wstring> wide = wide_name(name);
  if (!wide) {
    result.code = ERROR_NO_UNICODE_TRANSLATION;
    return result;
  }
  std::optional<std::wstring> path = verbatim_path(*wide, current_folder(), drive_folder);
  if (!path) {
    result.code = ERROR_FILE_NOT_FOUND;
    return result;
  }
  result.path = std::move(*path);
  return result;
}

OpenResult Win32Platform::adopt_disk_file(void* opened) {
  // A name that is no device name of the open rules reaches no device: were
  // the system to give anything but a disk file here, it is refused.
  if (::GetFileType(opened) != FILE_TYPE_DISK) {
    ::CloseHandle(opened);
    return open_failure(ERROR_ACCESS_DENIED);
  }
  OpenResult adopted = adopt(opened);
  if (adopted.error == SysError::none) adopted.kind = FileKind::regular;
  return adopted;
}

SysError win32_failure_kind(unsigned long code) { return error_kind(code); }

std::optional<std::wstring> wide_text(std::string_view bytes, unsigned code_page) {
  if (bytes.empty()) return std::wstring();
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int size = static_cast<int>(bytes.size());
  DWORD flags = MB_ERR_INVALID_CHARS;
  int length = ::MultiByteToWideChar(code_page, flags, bytes.data(), size, nullptr, 0);
  if (length == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    // Code pages that take no flags at all.
    flags = 0;
    length = ::MultiByteToWideChar(code_page, flags, bytes.data(), size, nullptr, 0);
  }
  if (length <= 0) return std::nullopt;
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  if (::MultiByteToWideChar(code_page, flags, bytes.data(), size, text.data(), length) != length)
    return std::nullopt;
  return text;
}

std::string narrow_text(std::wstring_view text, unsigned code_page) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return std::string();
  const int size = static_cast<int>(text.size());
  // No best fit: a character the code page cannot hold becomes the code
  // page's default character, never a look-alike that names another file.
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  int length = ::WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    length = ::WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  }
  if (length <= 0) return std::string();
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(code_page, flags, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

// Windows handles are no small numbers given lowest first.
void take_unused_standard_handles() {}

std::unique_ptr<Platform> make_system_platform([[maybe_unused]] int argc, [[maybe_unused]] char** argv,
                                               NameForm form) {
  // The arguments come from the command line as the system delivers it, one
  // text, not from the C runtime's own splitting of it.
  return std::make_unique<Win32Platform>(form);
}

Platform& system_platform([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  static Win32Platform platform;
  return platform;
}

}  // namespace grid2asc::platform
