// The platform on Win32: the console streams through the standard handles,
// files through CreateFileW on verbatim full paths, and Win32 error codes
// turned into failure kinds at this door and nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/system_platform.h"
#include "platform/win32_command_line.h"

namespace grid2asc::platform {

// At most this many files are open through one platform at once; the handles
// given out are FIRST_FILE_HANDLE up to FIRST_FILE_HANDLE + MAX_OPEN_FILES - 1.
inline constexpr int WIN32_MAX_OPEN_FILES = 512;

// Bytes of a code page as wide text; nullopt when they are no text of it.
std::optional<std::wstring> wide_text(std::string_view bytes, unsigned code_page);
// Wide text in a code page; a character it cannot hold becomes the code
// page's default character (no look-alike).
std::string narrow_text(std::wstring_view text, unsigned code_page);

// The failure kind of a Win32 error code, as every call here tells it.
SysError win32_failure_kind(unsigned long code);

class Win32Platform final : public Platform {
 public:
  // `form`: how the names handed to the platform are held (system_platform.h).
  explicit Win32Platform(NameForm form = NameForm::console_code_page);
  ~Win32Platform() override;

  IoResult read(Handle handle, unsigned char* data, std::size_t size) override;
  IoResult write(Handle handle, const unsigned char* data, std::size_t size) override;
  IoResult write_text(Handle handle, const unsigned char* data, std::size_t size) override;
  SeekResult seek(Handle handle, std::int64_t offset, Whence whence) override;
  bool is_terminal(Handle handle) override;
  bool input_waiting(Handle handle) override;

  OpenResult open_existing(const char* name, Device device, Access access, Share share) override;
  OpenResult create_exclusive(const char* name, Access access, Share share) override;
  bool file_exists(const char* name) override;
  StatusResult close(Handle handle) override;
  StatusResult remove_file(const char* name) override;
  FileStatus file_status(const char* name) override;
  StatusResult link_file(const char* existing, const char* new_name) override;
  StatusResult rename_file(const char* from, const char* to, bool replace) override;
  StatusResult make_folder(const char* name) override;
  FolderListing list_folder(const char* name) override;
  StatusResult sync_file(Handle handle) override;
  StatusResult sync_folder(const char* name) override;

  bool takes_calls_at_once() const override { return true; }
  std::string folded_name(std::string_view name) override;
  bool drops_trailing_dots_and_blanks() const override { return true; }
  bool expands_wildcards() const override { return true; }

  void* allocate(std::size_t size) override;
  void release(void* block) override;

  CommandLine command_line() override;
  std::vector<std::string> environment() override;
  std::uint32_t process_id() override;
  ProcessState process_state(std::uint32_t id) override;
  std::uint64_t process_start(std::uint32_t id) override;
  std::string host_name() override;
  std::string working_folder() override;

  std::string describe(int code) override;

  std::optional<std::string> console_bytes(std::string_view name) override;
  std::optional<std::string> name_of_console_bytes(std::string_view bytes) override;
  std::optional<std::string> name_of_console_page_bytes(std::string_view bytes) override;

  // The code page of what is typed at the console, and so of the names
  // grid2asc holds: the console's input code page when standard input is a
  // console, the ANSI code page otherwise.
  static unsigned name_code_page();
  // The code page of the console the program runs at (its output code page,
  // which cmd.exe writes its pipes and redirections in); the ANSI code page
  // where the program has no console, as cmd.exe then writes them.
  static unsigned console_code_page();

 private:
  // A name as the platform holds it, as the system's text; nullopt when it
  // is none. And back: text of the system as a held name (in a code page,
  // a character it cannot hold becomes its default character).
  std::optional<std::wstring> wide_name(std::string_view name) const;
  std::string held_name(std::wstring_view text) const;

  struct PathResult {
    std::wstring path;       // the verbatim full path of the name
    unsigned long code = 0;  // a Win32 error code when there is none
  };
  PathResult system_path(const char* name) const;
  OpenResult adopt_disk_file(void* opened);

  // The system handle behind one of ours, or nullptr when there is none.
  // Stored as void* so that this header needs no system header.
  void* system_handle(Handle handle);
  OpenResult adopt(void* opened);

  NameForm form_;
  std::array<void*, WIN32_MAX_OPEN_FILES> files_{};  // nullptr: a free slot
  void* printer_ = nullptr;                          // opened on first use
};

}  // namespace grid2asc::platform
