// The Win32 platform against the real system: a scratch folder of its own for
// files, pipes and NUL for the standard handles (swapped in with SetStdHandle
// for the length of a test), and whole runs of the program in-process on this
// platform for the failures that only the system's sharing modes can cause.
// On other systems this file holds no tests.
#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_run.h"
#include "grid_description.h"
#include "grid_writer.h"
#include "platform/win32_platform.h"
#include "platform/win32_utf8.h"
#include "units/command_line_split.h"
#include "units/process.h"

namespace grid2asc::testing {
namespace {

using platform::Access;
using platform::Device;
using platform::FIRST_FILE_HANDLE;
using platform::Handle;
using platform::OpenResult;
using platform::Share;
using platform::SysError;
using platform::Whence;
using platform::Win32Platform;

namespace fs = std::filesystem;

std::vector<unsigned char> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A folder of the test's own under the system's temporary folder, removed
// with everything in it at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder() {
    static int made = 0;
    path_ = fs::temp_directory_path() /
            ("grid2asc_win32_" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(++made));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  std::string name(const std::string& relative) const { return (path_ / relative).string(); }
  const fs::path& path() const { return path_; }

  void write(const std::string& relative, const std::vector<unsigned char>& bytes) const {
    std::ofstream out(path_ / relative, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    std::string text;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
      text.append(chunk, static_cast<std::size_t>(in.gcount()));
    return text;
  }

 private:
  fs::path path_;
};

// A system handle held for the length of a test, as another program would
// hold the file.
class HeldFile {
 public:
  HeldFile(const std::string& name, DWORD access, DWORD sharing)
      : handle_(::CreateFileA(name.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr)) {}
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() {
    if (held()) ::CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// One of the process's standard handles replaced for the length of a test.
class StandardHandleSwap {
 public:
  StandardHandleSwap(DWORD id, HANDLE replacement) : id_(id), saved_(::GetStdHandle(id)) {
    ::SetStdHandle(id_, replacement);
  }
  StandardHandleSwap(const StandardHandleSwap&) = delete;
  StandardHandleSwap& operator=(const StandardHandleSwap&) = delete;
  ~StandardHandleSwap() { ::SetStdHandle(id_, saved_); }

 private:
  DWORD id_;
  HANDLE saved_;
};

// A system handle closed at the end of the test.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void reset() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

HANDLE open_for_stream(const std::string& name, DWORD access, DWORD disposition) {
  return ::CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// ---------------------------------------------------------------------------
// Opening: the failure kinds of the system's error codes.

TEST(Win32PlatformOpen, FailuresAreToldApart) {
  ScratchFolder folder;
  folder.write("there.bin", bytes_of("kept"));
  fs::create_directory(folder.path() / "folder");
  Win32Platform system;

  struct Case {
    const char* what;
    std::string name;
    bool create;
    Access access;
    SysError expected;
  };
  const Case cases[] = {
      {"missing file", folder.name("missing.bin"), false, Access::read, SysError::not_found},
      {"missing directory on the path", folder.name("nodir\\file.bin"), false, Access::read_write,
       SysError::not_found},
      {"missing directory, forward slash", folder.name("nodir/file.bin"), false, Access::read,
       SysError::not_found},
      {"directory, read-write", folder.name("folder"), false, Access::read_write, SysError::access_denied},
      {"directory, read", folder.name("folder"), false, Access::read, SysError::access_denied},
      {"directory, write", folder.name("folder"), false, Access::write, SysError::access_denied},
      {"invalid name", folder.name("bad<name"), false, Access::read, SysError::invalid},
      {"create over a file", folder.name("there.bin"), true, Access::read_write, SysError::already_exists},
      {"create over a directory", folder.name("folder"), true, Access::read_write, SysError::already_exists},
      {"create in a missing directory", folder.name("nodir\\new.bin"), true, Access::read_write,
       SysError::not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OpenResult result =
        c.create ? system.create_exclusive(c.name.c_str(), c.access, Share::compat)
                 : system.open_existing(c.name.c_str(), Device::none, c.access, Share::compat);
    EXPECT_EQ(result.error, c.expected);
    EXPECT_EQ(result.handle, -1);
    EXPECT_NE(result.code, 0);
  }
  EXPECT_EQ(folder.read("there.bin"), "kept");
  EXPECT_FALSE(fs::exists(folder.path() / "nodir"));
}

TEST(Win32PlatformOpen, HandlesStartAboveTheStandardOnesAndAreReused) {
  ScratchFolder folder;
  Win32Platform system;
  const OpenResult first =
      system.create_exclusive(folder.name("a").c_str(), Access::read_write, Share::compat);
  const OpenResult second =
      system.create_exclusive(folder.name("b").c_str(), Access::read_write, Share::compat);
  ASSERT_EQ(first.error, SysError::none);
  ASSERT_EQ(second.error, SysError::none);
  EXPECT_EQ(first.handle, FIRST_FILE_HANDLE);
  EXPECT_EQ(second.handle, FIRST_FILE_HANDLE + 1);

  EXPECT_EQ(system.close(first.handle).error, SysError::none);
  EXPECT_EQ(system.close(first.handle).error, SysError::invalid);
  unsigned char byte = 0;
  EXPECT_EQ(system.read(first.handle, &byte, 1).error, SysError::invalid);

  const OpenResult again =
      system.open_existing(folder.name("a").c_str(), Device::none, Access::read, Share::compat);
  ASSERT_EQ(again.error, SysError::none);
  EXPECT_EQ(again.handle, FIRST_FILE_HANDLE);
  // Handle 3 has no counterpart on Win32.
  EXPECT_EQ(system.write(3, &byte, 1).error, SysError::invalid);
}

TEST(Win32PlatformOpen, ExclusiveCreateMakesAnEmptyFileAndNeverTouchesAnExistingOne) {
  ScratchFolder folder;
  Win32Platform system;
  const std::string name = folder.name("new.txt");
  const OpenResult created = system.create_exclusive(name.c_str(), Access::write, Share::compat);
  ASSERT_EQ(created.error, SysError::none);
  EXPECT_TRUE(system.file_exists(name.c_str()));
  EXPECT_EQ(fs::file_size(name), 0U);
  const auto text = bytes_of("line\r\n");
  EXPECT_EQ(system.write(created.handle, text.data(), text.size()).count, text.size());
  ASSERT_EQ(system.close(created.handle).error, SysError::none);

  EXPECT_EQ(system.create_exclusive(name.c_str(), Access::read_write, Share::compat).error,
            SysError::already_exists);
  EXPECT_EQ(folder.read("new.txt"), "line\r\n");
  EXPECT_FALSE(system.file_exists(folder.name("other.txt").c_str()));
  EXPECT_TRUE(system.file_exists(folder.path().string().c_str()));
}

// ---------------------------------------------------------------------------
// Sharing modes: what a second open gets while a first one is held.

TEST(Win32PlatformShare, SecondOpenFollowsTheSharingModes) {
  struct Case {
    const char* what;
    Access first_access;
    Share first_share;
    Access second_access;
    Share second_share;
    bool admitted;
  };
  const Case cases[] = {
      {"compat with compat", Access::read_write, Share::compat, Access::read_write, Share::compat, true},
      {"deny_none with compat", Access::read_write, Share::deny_none, Access::read, Share::compat, true},
      {"deny_write admits a reader", Access::read, Share::deny_write, Access::read, Share::deny_none, true},
      {"deny_write refuses a writer", Access::read, Share::deny_write, Access::write, Share::compat, false},
      {"deny_write refuses read-write", Access::read, Share::deny_write, Access::read_write, Share::compat,
       false},
      {"deny_read refuses a reader", Access::write, Share::deny_read, Access::read, Share::compat, false},
      {"deny_read admits a writer", Access::write, Share::deny_read, Access::write, Share::compat, true},
      {"deny_read_write refuses all", Access::read, Share::deny_read_write, Access::read, Share::compat,
       false},
      {"a writer open refuses deny_write", Access::write, Share::compat, Access::read, Share::deny_write,
       false},
      {"a reader open refuses deny_read", Access::read, Share::compat, Access::write, Share::deny_read,
       false},
      {"two readers that deny writing", Access::read, Share::deny_write, Access::read, Share::deny_write,
       true},
  };
  ScratchFolder folder;
  folder.write("shared.bin", bytes_of("data"));
  const std::string name = folder.name("shared.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Win32Platform system;
    const OpenResult first = system.open_existing(name.c_str(), Device::none, c.first_access, c.first_share);
    ASSERT_EQ(first.error, SysError::none);
    const OpenResult second =
        system.open_existing(name.c_str(), Device::none, c.second_access, c.second_share);
    if (c.admitted) {
      EXPECT_EQ(second.error, SysError::none);
      EXPECT_EQ(second.handle, first.handle + 1);
    } else {
      EXPECT_EQ(second.error, SysError::access_denied);
      EXPECT_EQ(second.code, static_cast<int>(ERROR_SHARING_VIOLATION));
    }
  }
}

TEST(Win32PlatformShare, FileHeldWithoutSharingByAnotherHandleIsRefused) {
  ScratchFolder folder;
  folder.write("held.bin", bytes_of("data"));
  const std::string name = folder.name("held.bin");
  const HeldFile held(name, GENERIC_READ, 0);
  ASSERT_TRUE(held.held());
  Win32Platform system;
  for (const Access access : {Access::read_write, Access::read, Access::write}) {
    const OpenResult result = system.open_existing(name.c_str(), Device::none, access, Share::compat);
    EXPECT_EQ(result.error, SysError::access_denied);
  }
  // Neither can it be deleted; exclusive create still sees it as there.
  EXPECT_EQ(system.remove_file(name.c_str()).error, SysError::access_denied);
  EXPECT_EQ(system.create_exclusive(name.c_str(), Access::read_write, Share::compat).error,
            SysError::already_exists);
}

TEST(Win32PlatformShare, OpenFileCannotBeDeletedUntilClosed) {
  ScratchFolder folder;
  Win32Platform system;
  const std::string name = folder.name("busy.bin");
  const OpenResult opened = system.create_exclusive(name.c_str(), Access::read_write, Share::deny_none);
  ASSERT_EQ(opened.error, SysError::none);
  EXPECT_EQ(system.remove_file(name.c_str()).error, SysError::access_denied);
  ASSERT_EQ(system.close(opened.handle).error, SysError::none);
  EXPECT_EQ(system.remove_file(name.c_str()).error, SysError::none);
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(system.remove_file(name.c_str()).error, SysError::not_found);
}

// ---------------------------------------------------------------------------
// Reading, writing and moving the position.

TEST(Win32PlatformFileIo, WritesReadsAndSeeks) {
  ScratchFolder folder;
  Win32Platform system;
  const std::string name = folder.name("data.bin");
  const OpenResult file = system.create_exclusive(name.c_str(), Access::read_write, Share::compat);
  ASSERT_EQ(file.error, SysError::none);
  // Bytes pass unchanged: line ends, Ctrl-Z and NUL included.
  const std::vector<unsigned char> data = {'a', '\r', '\n', 'b', '\n', 26, 0, 0xFF};
  EXPECT_EQ(system.write(file.handle, data.data(), data.size()).count, data.size());

  EXPECT_EQ(system.seek(file.handle, 0, Whence::end).position, 8);
  EXPECT_EQ(system.seek(file.handle, 3, Whence::start).position, 3);
  EXPECT_EQ(system.seek(file.handle, -2, Whence::current).position, 1);
  std::vector<unsigned char> back(16, 0);
  const auto got = system.read(file.handle, back.data(), back.size());
  EXPECT_EQ(got.error, SysError::none);
  ASSERT_EQ(got.count, 7U);
  EXPECT_EQ(std::vector<unsigned char>(back.begin(), back.begin() + 7),
            std::vector<unsigned char>(data.begin() + 1, data.end()));
  // At the end: 0 bytes, no failure.
  const auto end = system.read(file.handle, back.data(), back.size());
  EXPECT_EQ(end.count, 0U);
  EXPECT_EQ(end.error, SysError::none);

  const auto before_start = system.seek(file.handle, -1, Whence::start);
  EXPECT_EQ(before_start.error, SysError::invalid);
  ASSERT_EQ(system.close(file.handle).error, SysError::none);

  const OpenResult reader = system.open_existing(name.c_str(), Device::none, Access::read, Share::compat);
  ASSERT_EQ(reader.error, SysError::none);
  const auto refused = system.write(reader.handle, data.data(), data.size());
  EXPECT_EQ(refused.error, SysError::access_denied);
  EXPECT_EQ(refused.count, 0U);
  EXPECT_EQ(folder.read("data.bin"), std::string(data.begin(), data.end()));
}

TEST(Win32PlatformDevices, NullDeviceTakesEverythingAndGivesNothing) {
  Win32Platform system;
  const OpenResult null_device =
      system.open_existing("ignored", Device::null_device, Access::read_write, Share::compat);
  ASSERT_EQ(null_device.error, SysError::none);
  EXPECT_GE(null_device.handle, FIRST_FILE_HANDLE);
  const auto text = bytes_of("to nowhere");
  EXPECT_EQ(system.write(null_device.handle, text.data(), text.size()).count, text.size());
  unsigned char byte = 0;
  const auto got = system.read(null_device.handle, &byte, 1);
  EXPECT_EQ(got.count, 0U);
  EXPECT_EQ(got.error, SysError::none);
  // A character device: a terminal by the system's own test, and no position.
  EXPECT_TRUE(system.is_terminal(null_device.handle));
  EXPECT_EQ(system.seek(null_device.handle, 0, Whence::start).error, SysError::invalid);
  EXPECT_EQ(system.close(null_device.handle).error, SysError::none);
}

// ---------------------------------------------------------------------------
// Names: the system's reserved device names are files, long paths work, and
// the bytes of a name are read in the code page they came in.

// The names in a folder as the system lists them, "." and ".." left out.
std::vector<std::wstring> names_in(const fs::path& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = L"\\\\?\\" + folder.wstring() + L"\\*";
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(search, &found) != 0);
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` with `folder` the current folder.
template <class Body>
void in_folder(const fs::path& folder, Body&& body) {
  wchar_t saved[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_NE(::SetCurrentDirectoryW(folder.wstring().c_str()), 0);
  body();
  ::SetCurrentDirectoryW(saved);
}

TEST(Win32PlatformNames, ReservedDeviceNamesOfTheSystemAreFiles) {
  ScratchFolder folder;
  fs::create_directory(folder.path() / "sub");
  const char* names[] = {"NUL.A.B",  "sub\\NUL.txt", "sub/nul", "COM2.94",
                         "LPT2.dat", "CON.x.y",      "CONIN$",  "aux"};
  in_folder(folder.path(), [&] {
    Win32Platform system;
    for (const char* name : names) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(system.file_exists(name));
      const OpenResult created = system.create_exclusive(name, Access::read_write, Share::compat);
      ASSERT_EQ(created.error, SysError::none);
      const auto text = bytes_of(name);
      EXPECT_EQ(system.write(created.handle, text.data(), text.size()).count, text.size());
      // A file: a position of its own and no terminal.
      EXPECT_FALSE(system.is_terminal(created.handle));
      EXPECT_EQ(system.seek(created.handle, 0, Whence::start).error, SysError::none);
      ASSERT_EQ(system.close(created.handle).error, SysError::none);

      EXPECT_TRUE(system.file_exists(name));
      EXPECT_EQ(system.create_exclusive(name, Access::read_write, Share::compat).error,
                SysError::already_exists);
      const OpenResult opened = system.open_existing(name, Device::none, Access::read, Share::compat);
      ASSERT_EQ(opened.error, SysError::none);
      std::vector<unsigned char> back(64, 0);
      const auto got = system.read(opened.handle, back.data(), back.size());
      EXPECT_EQ(std::string(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(got.count)), name);
      ASSERT_EQ(system.close(opened.handle).error, SysError::none);
    }
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::wstring>{L"COM2.94", L"CON.x.y", L"CONIN$",
                                                                  L"LPT2.dat", L"NUL.A.B", L"aux", L"sub"}));
    EXPECT_EQ(names_in(folder.path() / "sub"), (std::vector<std::wstring>{L"NUL.txt", L"nul"}));
    for (const char* name : names) EXPECT_EQ(system.remove_file(name).error, SysError::none) << name;
    EXPECT_EQ(names_in(folder.path()), std::vector<std::wstring>{L"sub"});
  });
}

TEST(Win32PlatformNames, NamesOfNoFileOpenNoDevice) {
  // A named pipe that an open through a name would connect to.
  OwnedHandle pipe(::CreateNamedPipeW(L"\\\\.\\pipe\\grid2asc_win32_test", PIPE_ACCESS_DUPLEX,
                                      PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 64, 64, 0, nullptr));
  ASSERT_NE(pipe.get(), INVALID_HANDLE_VALUE);
  Win32Platform system;
  struct Case {
    const char* name;
    SysError expected;
  };
  const Case cases[] = {
      {"\\\\.\\COM2", SysError::not_found}, {"\\\\.\\pipe\\grid2asc_win32_test", SysError::not_found},
      {"//./NUL", SysError::not_found},     {"\\\\?\\CONIN$", SysError::not_found},
      {"\\??\\NUL", SysError::not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(system.file_exists(c.name));
    for (const Access access : {Access::read_write, Access::read, Access::write}) {
      EXPECT_EQ(system.open_existing(c.name, Device::none, access, Share::compat).error, c.expected);
    }
    EXPECT_EQ(system.create_exclusive(c.name, Access::read_write, Share::compat).error, c.expected);
  }
  // The pipe through a share name: no disk file, so never taken, whether the
  // system reaches the pipe or not.
  const OpenResult through_share = system.open_existing("\\\\localhost\\pipe\\grid2asc_win32_test",
                                                        Device::none, Access::read_write, Share::compat);
  EXPECT_NE(through_share.error, SysError::none);
  EXPECT_EQ(through_share.handle, -1);
}

TEST(Win32PlatformNames, PathsLongerThan260CharactersOpen) {
  ScratchFolder folder;
  // Three folders of 100 characters, then a file name: well over 260.
  const std::string part(100, 'd');
  std::wstring deep = L"\\\\?\\" + folder.path().wstring();
  std::string relative;
  for (int i = 0; i < 3; ++i) {
    deep += L"\\" + std::wstring(part.begin(), part.end());
    ASSERT_NE(::CreateDirectoryW(deep.c_str(), nullptr), 0);
    relative += part + "\\";
  }
  relative += "KOLBANDE.94";
  ASSERT_GT(folder.path().string().size() + 1 + relative.size(), 260U);
  const std::string full = folder.path().string() + "\\" + relative;
  in_folder(folder.path(), [&] {
    Win32Platform system;
    for (const std::string& name : {relative, full}) {
      SCOPED_TRACE(name.size());
      const OpenResult created = system.create_exclusive(name.c_str(), Access::write, Share::compat);
      ASSERT_EQ(created.error, SysError::none);
      ASSERT_EQ(system.close(created.handle).error, SysError::none);
      EXPECT_TRUE(system.file_exists(name.c_str()));
      const OpenResult opened = system.open_existing(name.c_str(), Device::none, Access::read, Share::compat);
      ASSERT_EQ(opened.error, SysError::none);
      ASSERT_EQ(system.close(opened.handle).error, SysError::none);
      EXPECT_EQ(system.remove_file(name.c_str()).error, SysError::none);
    }
  });
}

TEST(Win32PlatformNames, BytesAreReadInTheirCodePage) {
  // Größe.94 in the console's usual code pages and in UTF-8.
  const std::wstring name = L"Gr\u00f6\u00dfe.94";
  struct Case {
    unsigned code_page;
    std::string_view bytes;
  };
  const Case cases[] = {
      {437,
       "Gr\x94\xe1"
       "e.94"},
      {850,
       "Gr\x94\xe1"
       "e.94"},
      {1252,
       "Gr\xf6\xdf"
       "e.94"},
      {65001,
       "Gr\xc3\xb6\xc3\x9f"
       "e.94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    EXPECT_EQ(platform::wide_text(c.bytes, c.code_page), name);
    EXPECT_EQ(platform::narrow_text(name, c.code_page), c.bytes);
  }
  // Bytes that are no text of their code page name no file.
  EXPECT_EQ(platform::wide_text("Gr\xf6\xdf"
                                "e.94",
                                65001),
            std::nullopt);
  // No look-alike for a character the code page lacks: "a" would be another
  // file, "?" is none.
  EXPECT_EQ(platform::narrow_text(L"K\u0101.94", 1252), "K?.94");
  EXPECT_EQ(platform::narrow_text(L"", 1252), "");
}

// ---------------------------------------------------------------------------
// The standard handles, swapped for files, pipes and NUL.

TEST(Win32PlatformStandardInput, FromAFileMovesBackAndIsNoTerminal) {
  ScratchFolder folder;
  folder.write("input.txt", bytes_of("NAME\r\n\x1a\x1a"));
  OwnedHandle input(open_for_stream(folder.name("input.txt"), GENERIC_READ, OPEN_EXISTING));
  ASSERT_NE(input.get(), INVALID_HANDLE_VALUE);
  const StandardHandleSwap swap(STD_INPUT_HANDLE, input.get());
  Win32Platform system;

  EXPECT_FALSE(system.is_terminal(platform::STDIN_HANDLE));
  unsigned char buffer[132] = {};
  ASSERT_EQ(system.read(platform::STDIN_HANDLE, buffer, sizeof buffer).count, 8U);
  // Moving back over the two Ctrl-Z delivers them again.
  const auto moved = system.seek(platform::STDIN_HANDLE, -2, Whence::current);
  EXPECT_EQ(moved.error, SysError::none);
  EXPECT_EQ(moved.position, 6);
  const auto again = system.read(platform::STDIN_HANDLE, buffer, sizeof buffer);
  ASSERT_EQ(again.count, 2U);
  EXPECT_EQ(buffer[0], 26);
  EXPECT_EQ(buffer[1], 26);
}

TEST(Win32PlatformStandardInput, FromAPipeCannotMoveAndEndsWhenTheWriterCloses) {
  OwnedHandle reader;
  OwnedHandle writer;
  ASSERT_NE(::CreatePipe(reader.out(), writer.out(), nullptr, 0), 0);
  const StandardHandleSwap swap(STD_INPUT_HANDLE, reader.get());
  Win32Platform system;

  EXPECT_FALSE(system.is_terminal(platform::STDIN_HANDLE));
  // Nothing in the pipe yet: a read would wait.
  EXPECT_FALSE(system.input_waiting(platform::STDIN_HANDLE));
  DWORD put = 0;
  ASSERT_NE(::WriteFile(writer.get(), "ab\n", 3, &put, nullptr), 0);
  EXPECT_TRUE(system.input_waiting(platform::STDIN_HANDLE));
  writer.reset();
  unsigned char buffer[132] = {};
  EXPECT_EQ(system.read(platform::STDIN_HANDLE, buffer, sizeof buffer).count, 3U);
  EXPECT_EQ(system.seek(platform::STDIN_HANDLE, -1, Whence::current).error, SysError::invalid);
  // The writer gone: the read of the end comes at once.
  EXPECT_TRUE(system.input_waiting(platform::STDIN_HANDLE));
  const auto end = system.read(platform::STDIN_HANDLE, buffer, sizeof buffer);
  EXPECT_EQ(end.count, 0U);
  EXPECT_EQ(end.error, SysError::none);
}

TEST(Win32PlatformStandardInput, CharacterDeviceIsATerminal) {
  OwnedHandle null_device(open_for_stream("NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
  ASSERT_NE(null_device.get(), INVALID_HANDLE_VALUE);
  const StandardHandleSwap input(STD_INPUT_HANDLE, null_device.get());
  const StandardHandleSwap output(STD_OUTPUT_HANDLE, null_device.get());
  Win32Platform system;
  EXPECT_TRUE(system.is_terminal(platform::STDIN_HANDLE));
  EXPECT_TRUE(system.is_terminal(platform::STDOUT_HANDLE));
}

TEST(Win32PlatformStandardOutput, WritesReachTheFileOnStandardOutput) {
  ScratchFolder folder;
  OwnedHandle output(open_for_stream(folder.name("out.txt"), GENERIC_WRITE, CREATE_NEW));
  ASSERT_NE(output.get(), INVALID_HANDLE_VALUE);
  {
    const StandardHandleSwap swap(STD_OUTPUT_HANDLE, output.get());
    Win32Platform system;
    EXPECT_FALSE(system.is_terminal(platform::STDOUT_HANDLE));
    const auto text = bytes_of("\r\nline\r\n");
    EXPECT_EQ(system.write(platform::STDOUT_HANDLE, text.data(), text.size()).count, text.size());
  }
  output.reset();
  EXPECT_EQ(folder.read("out.txt"), "\r\nline\r\n");
}

std::string utf8(const std::wstring& text) { return platform::utf8_of_wide(std::wstring_view(text)); }

// Messages of the batch (names held as UTF-8) reach a file on standard
// output in the console's code page, as cmd.exe's own output; a character
// that code page lacks becomes its default character, never a look-alike.
// (To a console they go as wide characters: the Wine tests show that
// through a pseudo-terminal.) Written as bytes, they stay UTF-8.
TEST(Win32PlatformStandardOutput, MessagesReachAFileInTheConsolesCodePage) {
  ScratchFolder folder;
  OwnedHandle output(open_for_stream(folder.name("out.txt"), GENERIC_WRITE, CREATE_NEW));
  ASSERT_NE(output.get(), INVALID_HANDLE_VALUE);
  const std::string message = utf8(L"\u00c4rger.94: \u03a9\r\n");
  {
    const StandardHandleSwap swap(STD_OUTPUT_HANDLE, output.get());
    Win32Platform system(platform::NameForm::utf8);
    const auto text = bytes_of(message);
    // In two writes, the first ending inside the Omega's two bytes: the
    // lead byte waits for the second.
    const std::size_t cut = message.find('\xce') + 1;
    const platform::IoResult first = system.write_text(platform::STDOUT_HANDLE, text.data(), cut);
    EXPECT_EQ(first.count, cut - 1);
    const platform::IoResult rest =
        system.write_text(platform::STDOUT_HANDLE, text.data() + first.count, text.size() - first.count);
    EXPECT_EQ(rest.count, text.size() - first.count);
    EXPECT_EQ(system.write(platform::STDOUT_HANDLE, text.data(), text.size()).count, text.size());
  }
  output.reset();
  const std::string page =
      platform::narrow_text(L"\u00c4rger.94: \u03a9\r\n", Win32Platform::console_code_page());
  EXPECT_EQ(folder.read("out.txt"), page + message);
  // Omega, in no Western code page, is its default character.
  if (Win32Platform::console_code_page() != CP_UTF8) {
    EXPECT_EQ(page.substr(page.size() - 3, 1), "?");
  }
}

// A list in the console's code page (cmd.exe's pipes) read back as names.
TEST(Win32PlatformNames, ListsInTheConsolesCodePageAreReadAsNames) {
  Win32Platform system(platform::NameForm::utf8);
  const std::string page = platform::narrow_text(L"\u00c4rger.94", Win32Platform::console_code_page());
  EXPECT_EQ(system.name_of_console_page_bytes(page), utf8(L"\u00c4rger.94"));
  Win32Platform typed;
  EXPECT_EQ(typed.name_of_console_page_bytes(page), std::nullopt);
}

// Names compared as the file system compares them: the system's capitals,
// not A to Z only.
TEST(Win32PlatformNames, LetterCaseIsFoldedByTheSystemsTable) {
  Win32Platform system(platform::NameForm::utf8);
  struct Case {
    std::wstring one;
    std::wstring other;
    bool same;
  };
  const Case cases[] = {
      {L"KOLBANDE.94", L"kolbande.94", true},
      {L"\u00c4rger.94", L"\u00e4rger.94", true},
      {L"\u03a9mega.94", L"\u03c9mega.94", true},
      {L"\u0416.94", L"\u0436.94", true},
      {L"\u00c4rger.94", L"Arger.94", false},
      {L"stra\u00dfe.94", L"strasse.94", false},  // one unit to two: not folded so
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.one) + " " + utf8(c.other));
    EXPECT_EQ(system.folded_name(utf8(c.one)) == system.folded_name(utf8(c.other)), c.same);
  }
  EXPECT_TRUE(system.drops_trailing_dots_and_blanks());
  EXPECT_TRUE(system.expands_wildcards());
}

// A process's start tells it from one that had its number before: this
// process's own is the same each time, and one started after it asked is
// later.
TEST(Win32PlatformProcess, AProcessStartedLaterHasALaterStart) {
  Win32Platform system(platform::NameForm::utf8);
  const std::uint64_t own = system.process_start(system.process_id());
  ASSERT_NE(own, 0U);
  EXPECT_EQ(system.process_start(system.process_id()), own);
  wchar_t program[MAX_PATH] = {};
  ASSERT_NE(::GetModuleFileNameW(nullptr, program, MAX_PATH), 0U);
  std::wstring line = L"\"" + std::wstring(program) + L"\" --gtest_list_tests";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ::Sleep(20);
  ASSERT_NE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                             &startup, &child),
            0);
  const std::uint64_t later = system.process_start(child.dwProcessId);
  ::TerminateProcess(child.hProcess, 0);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  EXPECT_GT(later, own);
}

// ---------------------------------------------------------------------------
// The process: command line, environment, messages.

TEST(Win32PlatformCommandLine, ProgramNameThenTheSplittingRules) {
  // A quoted program folder, then one name with blanks in it, twice.
  EXPECT_EQ(units::split_command_line(platform::text_after_program_name(
                std::string_view("\"Z:\\my tools\"\\grid2asc.exe \"my grid.94\" my\" \"grid.94"))),
            (std::vector<std::string>{"my grid.94", "my grid.94"}));
}

TEST(Win32PlatformCommandLine, IsTheSystemsOneTextInTheNamesCodePage) {
  Win32Platform system;
  const platform::CommandLine line = system.command_line();
  EXPECT_TRUE(line.is_one_text);
  EXPECT_TRUE(line.words.empty());
  const std::wstring_view whole = ::GetCommandLineW();
  EXPECT_EQ(line.text,
            platform::narrow_text(platform::text_after_program_name(whole), Win32Platform::name_code_page()));
}

TEST(Win32PlatformProcess, EnvironmentIdentityAndMessages) {
  ASSERT_NE(::SetEnvironmentVariableA("GRID2ASC_WIN32_TEST", "a value=with blanks"), 0);
  Win32Platform system;
  const std::vector<std::string> environment = system.environment();
  EXPECT_NE(std::find(environment.begin(), environment.end(), "GRID2ASC_WIN32_TEST=a value=with blanks"),
            environment.end());
  ::SetEnvironmentVariableA("GRID2ASC_WIN32_TEST", nullptr);

  EXPECT_EQ(system.process_id(), ::GetCurrentProcessId());

  const std::string text = system.describe(ERROR_SHARING_VIOLATION);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(text.back(), '.');
  EXPECT_NE(text.back(), ' ');
  // Fixed English words with the code, whatever the machine's language.
  EXPECT_EQ(text, "the file is in use by another process (Windows error 32)");
  EXPECT_EQ(system.describe(ERROR_INVALID_NAME), "invalid file name (Windows error 123)");
  EXPECT_EQ(system.describe(0x12345), "Windows error 74565");

  void* block = system.allocate(0);
  EXPECT_NE(block, nullptr);
  system.release(block);
}

// ---------------------------------------------------------------------------
// The file system beyond one run: status and identity, links, moves,
// folders, flushes; names held as UTF-8.


TEST(Win32PlatformFileSystem, StatusTellsKindSizeAndTheFileItselfUnderEachName) {
  ScratchFolder folder;
  folder.write("KOLBANDE.94", bytes_of("twelve bytes"));
  Win32Platform system(platform::NameForm::utf8);
  const platform::FileStatus file = system.file_status(folder.name("KOLBANDE.94").c_str());
  EXPECT_EQ(file.error, SysError::none) << file.code;
  EXPECT_EQ(file.kind, platform::FileKind::regular);
  EXPECT_EQ(file.size, 12);
  EXPECT_NE(file.file_id, 0U);

  ASSERT_EQ(system.link_file(folder.name("KOLBANDE.94").c_str(), folder.name("second name").c_str()).error,
            SysError::none);
  for (const char* other : {"second name", "kolbande.94"}) {
    SCOPED_TRACE(other);
    const platform::FileStatus same = system.file_status(folder.name(other).c_str());
    EXPECT_EQ(same.volume, file.volume);
    EXPECT_EQ(same.file_id, file.file_id);
  }
  folder.write("another", bytes_of("x"));
  EXPECT_NE(system.file_status(folder.name("another").c_str()).file_id, file.file_id);

  const platform::FileStatus folder_status = system.file_status(folder.path().string().c_str());
  EXPECT_EQ(folder_status.kind, platform::FileKind::directory);
  // Device names of the system are files here, and this one is not there.
  const platform::FileStatus missing = system.file_status(folder.name("COM2.94").c_str());
  EXPECT_EQ(missing.kind, platform::FileKind::missing);
  EXPECT_EQ(missing.error, SysError::not_found);
}

TEST(Win32PlatformFileSystem, LinksAndMovesReplaceOnlyWhenAsked) {
  ScratchFolder folder;
  folder.write("new", bytes_of("new"));
  folder.write("old", bytes_of("old"));
  Win32Platform system(platform::NameForm::utf8);
  const std::string new_name = folder.name("new");
  const std::string old_name = folder.name("old");
  EXPECT_EQ(system.link_file(new_name.c_str(), old_name.c_str()).error, SysError::already_exists);
  EXPECT_EQ(system.rename_file(new_name.c_str(), old_name.c_str(), false).error, SysError::already_exists);
  EXPECT_EQ(folder.read("old"), "old");
  EXPECT_EQ(folder.read("new"), "new");
  EXPECT_EQ(system.rename_file(new_name.c_str(), old_name.c_str(), true).error, SysError::none);
  EXPECT_EQ(folder.read("old"), "new");
  EXPECT_FALSE(fs::exists(folder.path() / "new"));
  EXPECT_EQ(system.rename_file(old_name.c_str(), folder.name("moved").c_str(), false).error, SysError::none);
  EXPECT_EQ(folder.read("moved"), "new");
  EXPECT_EQ(system.rename_file(old_name.c_str(), new_name.c_str(), false).error, SysError::not_found);
}

TEST(Win32PlatformFileSystem, FoldersAreMadeAndListedWithNamesOfAnyCharacters) {
  ScratchFolder folder;
  Win32Platform system(platform::NameForm::utf8);
  // (An unpaired surrogate, which NTFS holds, is left out: Wine's folders
  // are the host's, which cannot hold it.)
  const std::wstring names[] = {L"\u00c4rger.94", L"\u03a9mega.94", L"\u65e5\u672c\u8a9e.94", L"COM2.94",
                                L"LPT2.dat"};
  const std::string sub = utf8(folder.path().wstring() + L"\\\u00dcbung");
  ASSERT_EQ(system.make_folder(sub.c_str()).error, SysError::none);
  EXPECT_EQ(system.make_folder(sub.c_str()).error, SysError::already_exists);
  std::vector<std::string> expected;
  for (const std::wstring& name : names) {
    const std::string held = utf8(name);
    const OpenResult created =
        system.create_exclusive((sub + "\\" + held).c_str(), Access::write, Share::compat);
    ASSERT_EQ(created.error, SysError::none) << held;
    EXPECT_EQ(system.sync_file(created.handle).error, SysError::none);
    system.close(created.handle);
    expected.push_back(held);
  }
  EXPECT_EQ(system.sync_folder(sub.c_str()).error, SysError::none);
  platform::FolderListing listing = system.list_folder(sub.c_str());
  EXPECT_EQ(listing.error, SysError::none) << listing.code;
  std::sort(listing.names.begin(), listing.names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing.names, expected);
  EXPECT_EQ(system.list_folder(folder.name("no such folder").c_str()).error, SysError::not_found);
  // Through the platform: the scratch folder's own clean-up would take
  // COM2.94 for the device.
  for (const std::string& held : expected)
    EXPECT_EQ(system.remove_file((sub + "\\" + held).c_str()).error, SysError::none);
}

TEST(Win32PlatformNames, UnderUtf8TheTypedFormIsTheCodePagesOrNone) {
  Win32Platform system(platform::NameForm::utf8);
  // The ANSI code page here: standard input is no console in these tests.
  const std::optional<std::wstring> umlaut = platform::wide_text("\xc4", CP_ACP);
  if (!umlaut || *umlaut != L"\u00c4") GTEST_SKIP() << "the ANSI code page here is not Windows-1252";
  EXPECT_EQ(system.console_bytes(utf8(L"\u00c4rger.94")), "\xc4rger.94");
  EXPECT_EQ(system.console_bytes(utf8(L"\u20acuro.94")), "\x80uro.94");
  EXPECT_EQ(system.name_of_console_bytes("\xc4rgASC4"), utf8(L"\u00c4rgASC4"));
  // Characters the code page lacks: no look-alike (O for Omega), no form.
  EXPECT_EQ(system.console_bytes(utf8(L"\u03a9mega.94")), std::nullopt);
  EXPECT_EQ(system.console_bytes(utf8(L"\u65e5\u672c\u8a9e.94")), std::nullopt);
  EXPECT_EQ(system.console_bytes(std::string("\xed\xa0\x80")), std::nullopt);
  EXPECT_EQ(system.console_bytes(std::string("\xc4rger.94")), std::nullopt);  // no UTF-8
  // Held in the code page, a name is its own typed form.
  Win32Platform typed;
  EXPECT_EQ(typed.console_bytes("\xc4rger.94"), "\xc4rger.94");
}

TEST(Win32PlatformProcess, ErrorModeAndFailureKindsAndWords) {
  const UINT process_mode = ::GetErrorMode();
  const DWORD thread_mode = ::GetThreadErrorMode();
  {
    Win32Platform system;
    EXPECT_FALSE(system.file_exists("Z:\\no\\such\\file"));
    EXPECT_EQ(system.file_status("A:\\nothing").kind, platform::FileKind::missing);
  }
  // Set for each call on its own thread, never for the whole process.
  EXPECT_EQ(::GetErrorMode(), process_mode);
  EXPECT_EQ(::GetThreadErrorMode(), thread_mode);

  struct Case {
    DWORD code;
    SysError kind;
  };
  const Case cases[] = {{ERROR_DISK_FULL, SysError::device_full},
                        {ERROR_HANDLE_DISK_FULL, SysError::device_full},
                        {1295 /* ERROR_DISK_QUOTA_EXCEEDED */, SysError::device_full},
                        {ERROR_ALREADY_EXISTS, SysError::already_exists},
                        {ERROR_PIPE_NOT_CONNECTED, SysError::other}};
  for (const Case& c : cases) EXPECT_EQ(platform::win32_failure_kind(c.code), c.kind) << c.code;

  Win32Platform system;
  EXPECT_EQ(system.describe(ERROR_PIPE_NOT_CONNECTED),
            "no process is on the other end of the pipe (Windows error 233)");
  EXPECT_EQ(system.describe(1295), "the disk quota is exceeded (Windows error 1295)");
  // A code of no table here still comes with the system's words.
  const std::string words = system.describe(ERROR_BAD_ENVIRONMENT);
  EXPECT_TRUE(words.ends_with(" (Windows error 10)")) << words;
  EXPECT_GT(words.size(), std::string(" (Windows error 10)").size()) << words;
  EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos);

  EXPECT_EQ(system.process_state(::GetCurrentProcessId()), platform::ProcessState::running);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION child{};
  wchar_t command[] = L"cmd.exe /c exit 3";
  ASSERT_NE(::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &start, &child),
            0);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  const DWORD ended = child.dwProcessId;
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  EXPECT_EQ(system.process_state(ended), platform::ProcessState::gone);
  EXPECT_FALSE(system.host_name().empty());
  EXPECT_EQ(Win32Platform(platform::NameForm::utf8).working_folder(), utf8(fs::current_path().wstring()));
}

// ---------------------------------------------------------------------------
// Whole runs of the program on this platform, in-process: standard input,
// output and error on files of the scratch folder, the folder the current one.

class Win32WholeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char saved[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, saved);
    saved_directory_ = saved;
    ASSERT_NE(::SetCurrentDirectoryA(folder_.path().string().c_str()), 0);
  }
  void TearDown() override { ::SetCurrentDirectoryA(saved_directory_.c_str()); }

  static gridgen::GridDescription small_grid() {
    gridgen::GridDescription d;
    d.ident = "KOLBANDE.94 held grid";
    d.label = "HELD";
    d.col_count = 3;
    d.row_count = 1;
    d.third_count = 1;
    d.pattern.kind = gridgen::PatternKind::constant;
    d.pattern.base = 0.5;
    return d;
  }

  struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
  };

  Outcome run(const std::string& typed) {
    folder_.write("stdin.txt", bytes_of(typed));
    Outcome outcome;
    {
      OwnedHandle input(open_for_stream(folder_.name("stdin.txt"), GENERIC_READ, OPEN_EXISTING));
      OwnedHandle output(open_for_stream(folder_.name("stdout.txt"), GENERIC_WRITE, CREATE_ALWAYS));
      OwnedHandle error(open_for_stream(folder_.name("stderr.txt"), GENERIC_WRITE, CREATE_ALWAYS));
      const StandardHandleSwap swap_in(STD_INPUT_HANDLE, input.get());
      const StandardHandleSwap swap_out(STD_OUTPUT_HANDLE, output.get());
      const StandardHandleSwap swap_err(STD_ERROR_HANDLE, error.get());
      Win32Platform system;
      outcome.status = units::run_process(system, conversion::conversion_run);
    }
    outcome.out = folder_.read("stdout.txt");
    outcome.err = folder_.read("stderr.txt");
    return outcome;
  }

  ScratchFolder folder_;
  std::string saved_directory_;
};

TEST_F(Win32WholeRun, InputHeldWithoutSharingIsRefusedAccess) {
  folder_.write("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
  const HeldFile held(folder_.name("KOLBANDE.94"), GENERIC_READ, 0);
  ASSERT_TRUE(held.held());
  const Outcome outcome = run("KOLBANDE.94\r\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "\r\nrun-time error F6414: OPEN(KOLBANDE.94)\r\n- access to file denied\r\n");
  EXPECT_FALSE(fs::exists(folder_.path() / "KOLBASCE.94"));
}

TEST_F(Win32WholeRun, InputSharedOnlyForReadingFallsBackToReadOnly) {
  folder_.write("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
  // Another reader that lets others read but not write: the read-write
  // attempt meets a sharing violation, the read-only one succeeds.
  const HeldFile held(folder_.name("KOLBANDE.94"), GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(held.held());
  const Outcome outcome = run("KOLBANDE.94\r\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(folder_.read("KOLBASCE.94"),
            std::string("KOLBASCE.94 held grid").append(35, ' ') + "HELD    \r\n" +
                "   3   1   1      .00000      .00000      .00000      .00000      .00000\r\n"
                "     .500000     .500000     .500000\r\n");
  EXPECT_TRUE(outcome.out.ends_with("Normal end -stop\r\nStop - Program terminated.\r\n\r\n")) << outcome.out;
}

TEST_F(Win32WholeRun, OutputNameHeldWithoutSharingIsRefusedAccess) {
  folder_.write("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
  folder_.write("KOLBASCE.94", bytes_of("someone else's"));
  Outcome outcome;
  {
    const HeldFile held(folder_.name("KOLBASCE.94"), GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(held.held());
    outcome = run("KOLBANDE.94\r\n");
  }
  EXPECT_EQ(outcome.status, 1);
  // Each attempt of the exclusive create meets the sharing violation in its
  // open of the existing file, which is not "does not exist".
  EXPECT_EQ(outcome.err, "\r\nrun-time error F6414: OPEN(KOLBASCE.94)\r\n- access to file denied\r\n");
  EXPECT_EQ(folder_.read("KOLBASCE.94"), "someone else's");
}

TEST_F(Win32WholeRun, NonAsciiNameFromAFileIsReadInTheAnsiCodePage) {
  const std::wstring name = L"Gr\u00f6\u00dfe.94";
  const std::string typed = platform::narrow_text(name, CP_ACP);
  if (typed.find('?') != std::string::npos)
    GTEST_SKIP() << "the ANSI code page here holds no \u00f6 or \u00df";
  const std::vector<unsigned char> grid = gridgen::make_grid_bytes(small_grid());
  {
    OwnedHandle file(::CreateFileW((folder_.path() / name).wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ASSERT_NE(::WriteFile(file.get(), grid.data(), static_cast<DWORD>(grid.size()), &put, nullptr), 0);
  }
  const Outcome outcome = run(typed + "\r\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Characters 5 to 7 of the typed bytes become ASC: the output is named
  // from the same code page, and its ident holds the typed bytes.
  const std::wstring output = L"Gr\u00f6\u00dfASC4";
  const std::string output_bytes = platform::narrow_text(output, CP_ACP);
  EXPECT_NE(::GetFileAttributesW((folder_.path() / output).wstring().c_str()), INVALID_FILE_ATTRIBUTES);
  std::ifstream in(folder_.path() / output, std::ios::binary);
  std::string first_line;
  std::getline(in, first_line);
  // The ident's first 11 characters are those of the output name's field.
  EXPECT_TRUE(
      first_line.starts_with(output_bytes + std::string(11 - output_bytes.size(), ' ') + " held grid"))
      << first_line;
  EXPECT_NE(outcome.out.find("Opened UNFORMATTED (input) file - " + typed), std::string::npos);
}

}  // namespace
}  // namespace grid2asc::testing

#endif  // _WIN32
