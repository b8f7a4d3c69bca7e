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

class Win32Platform final : public Platform {
 public:
  // Turns off the system's error boxes for the whole process (a drive without
  // a medium, a missing file), so that such failures come back as values.
  Win32Platform();
  ~Win32Platform() override;

  IoResult read(Handle handle, unsigned char* data, std::size_t size) override;
  IoResult write(Handle handle, const unsigned char* data, std::size_t size) override;
  SeekResult seek(Handle handle, std::int64_t offset, Whence whence) override;
  bool is_terminal(Handle handle) override;

  OpenResult open_existing(const char* name, Device device, Access access, Share share) override;
  OpenResult create_exclusive(const char* name, Access access, Share share) override;
  bool file_exists(const char* name) override;
  StatusResult close(Handle handle) override;
  StatusResult remove_file(const char* name) override;

  void* allocate(std::size_t size) override;
  void release(void* block) override;

  CommandLine command_line() override;
  std::vector<std::string> environment() override;
  std::uint32_t process_id() override;

  std::string describe(int code) override;

  // The code page of the names the program holds: the console's input code
  // page when standard input is a console, the ANSI code page otherwise.
  static unsigned name_code_page();

 private:
  struct PathResult {
    std::wstring path;       // the verbatim full path of the name
    unsigned long code = 0;  // a Win32 error code when there is none
  };
  static PathResult system_path(const char* name);
  OpenResult adopt_disk_file(void* opened);

  // The system handle behind one of ours, or nullptr when there is none.
  // Stored as void* so that this header needs no system header.
  void* system_handle(Handle handle);
  OpenResult adopt(void* opened);

  std::array<void*, WIN32_MAX_OPEN_FILES> files_{};  // nullptr: a free slot
  void* printer_ = nullptr;                          // opened on first use
};

}  // namespace grid2asc::platform
