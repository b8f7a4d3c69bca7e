// --files-from: the names of a list, one a line or NUL-separated, read
// through the platform from a file or standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/plan/file_list.h"
#include "support/memory_platform.h"

namespace grid2asc::testing {
namespace {

using batch::read_file_list;
using batch::split_file_list;
using platform::SysError;
using Names = std::vector<std::string>;

TEST(FileListTest, TheNamesOfAList) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string text;
    bool null_separated;
    Names names;
  };
  const Case cases[] = {
      {"lines", "a/KOLBANDE.94\nb/KOLBANDC.94\n", false, {"a/KOLBANDE.94", "b/KOLBANDC.94"}},
      {"last_line_without_end", "a.94\nb.94", false, {"a.94", "b.94"}},
      {"blanks_kept", " lead.94\nin ner.94\ntrail.94 \n", false, {" lead.94", "in ner.94", "trail.94 "}},
      {"cr_lf_ends", "a.94\r\nb.94\r\n", false, {"a.94", "b.94"}},
      {"cr_inside_kept", "a\rb.94\nlast\r", false, {"a\rb.94", "last\r"}},
      {"empty_lines_passed_over", "\n\na.94\n\n", false, {"a.94"}},
      {"nul_separated", "a.94\0b c.94\0"s, true, {"a.94", "b c.94"}},
      {"newlines_inside_names", "line\none.94\0two\r\n.94\0"s, true, {"line\none.94", "two\r\n.94"}},
      {"nul_last_without_end", "a.94\0b.94"s, true, {"a.94", "b.94"}},
      {"nul_empty_names", "\0\0a.94\0\0"s, true, {"a.94"}},
      {"empty_list", "", false, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(split_file_list(test.text, test.null_separated), test.names);
  }
}

TEST(FileListTest, AListFileAndStandardInput) {
  MemoryPlatform system;
  // A list longer than one read, and a pipe that delivers it.
  std::string text;
  Names names;
  for (int i = 0; i < 9000; ++i) {
    names.push_back("folder " + std::to_string(i) + "/grid\n" + std::to_string(i) + ".94");
    text += names.back() + '\0';
  }
  system.add_file("lists/all", text);
  system.set_stdin(text, false);
  for (const char* list : {"lists/all", "-"}) {
    SCOPED_TRACE(list);
    const batch::FileList read = read_file_list(system, list, true);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.names, names);
  }
  EXPECT_EQ(system.calls_of(SysOp::close).size(), 1U);  // the file's, never standard input
}

TEST(FileListTest, AListThatCannotBeReadIsNamed) {
  struct Case {
    const char* name;
    const char* list;
    std::optional<Fault> fault;
    const char* error;
  };
  const Case cases[] = {
      {"missing", "nowhere", std::nullopt, "nowhere: cannot read the list of files: simulated error 2"},
      {"read_fails", "list", Fault{.op = SysOp::read, .skip = 1, .error = SysError::other},
       "list: cannot read the list of files: simulated error 5"},
      {"standard_input_fails", "-", Fault{.op = SysOp::read, .error = SysError::other},
       "standard input: cannot read the list of files: simulated error 5"},
      {"nul_bytes_in_lines", "nul", std::nullopt,
       "nul: the list of files holds NUL bytes: give -0 for names that end with one"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryPlatform system;
    system.add_file("list", std::string(100000, 'a'));
    system.add_file("nul", std::string_view("a.94\0b.94\0", 10));
    system.set_stdin("a\nb\n", false);
    if (test.fault) system.add_fault(*test.fault);
    const batch::FileList read = read_file_list(system, test.list, false);
    EXPECT_EQ(read.error, test.error);
    EXPECT_TRUE(read.names.empty());
  }
}

// A console whose code page is Latin-1 (Windows-1252's letters), where the
// program holds names as UTF-8: as the Win32 platform is at cmd.exe.
class Latin1ConsolePage final : public MemoryPlatform {
 public:
  std::optional<std::string> name_of_console_page_bytes(std::string_view bytes) override {
    std::string name;
    for (const char byte : bytes) {
      const auto c = static_cast<unsigned char>(byte);
      if (c < 0x80) {
        name += byte;
      } else {
        name += static_cast<char>(0xC0 | (c >> 6));
        name += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return name;
  }
};

// The encodings Windows makes lists in, each told from the list itself:
// the byte order marks, UTF-8, and what is neither in the console's code
// page (on Windows) or as bytes (POSIX, whose names are bytes).
TEST(FileListTest, TheListsEncodingIsToldFromItsBytes) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string bytes;
    bool null_separated;
    Names on_windows;
    Names on_posix;
  };
  const std::string umlaut = "\xc3\x84rger.94";  // as names are held
  const Case cases[] = {
      {"utf8", "\xc3\x84rger.94\r\nb.94\r\n", false, {umlaut, "b.94"}, {umlaut, "b.94"}},
      {"utf8_with_mark", "\xef\xbb\xbf\xc3\x84rger.94\nb.94", false, {umlaut, "b.94"}, {umlaut, "b.94"}},
      {"utf16_le (PowerShell 5's >)", "\xff\xfe\xc4\0r\0g\0e\0r\0.\0" "9\0" "4\0\r\0\n\0b\0\n\0"s, false,
       {umlaut, "b"}, {umlaut, "b"}},
      {"utf16_be", "\xfe\xff\0\xc4\0r\0g\0e\0r\0.\0" "9\0" "4\0\n"s, false, {umlaut}, {umlaut}},
      {"utf16 with -0", "\xff\xfe" "a\0\0\0" "b\0\0\0"s, true, {"a", "b"}, {"a", "b"}},
      {"a pair in utf16", "\xff\xfe\x3d\xd8\x00\xde.\0" "9\0" "4\0"s, false, {"\xf0\x9f\x98\x80.94"},
       {"\xf0\x9f\x98\x80.94"}},
      {"code page (cmd's dir /b | ...)", "\xc4rger.94\r\n", false, {umlaut}, {"\xc4rger.94"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Latin1ConsolePage windows;
    MemoryPlatform posix;
    windows.add_file("list", test.bytes);
    posix.add_file("list", test.bytes);
    const batch::FileList at_windows = read_file_list(windows, "list", test.null_separated);
    const batch::FileList at_posix = read_file_list(posix, "list", test.null_separated);
    EXPECT_EQ(at_windows.error, "");
    EXPECT_EQ(at_windows.names, test.on_windows);
    EXPECT_EQ(at_posix.error, "");
    EXPECT_EQ(at_posix.names, test.on_posix);
  }
}

TEST(FileListTest, AUtf16ListWithoutItsMarkOrCutShortIsNamedSo) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"no mark", "a\0.\0" "9\0" "4\0\r\0\n\0"s,
       "list: the list of files looks like UTF-16 without a byte order mark: save it as UTF-8, or as UTF-16 "
       "with its mark"},
      {"odd length", "\xff\xfe" "a\0b"s, "list: the list is UTF-16, but ends inside a character"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryPlatform system;
    system.add_file("list", test.bytes);
    const batch::FileList read = read_file_list(system, "list", false);
    EXPECT_EQ(read.error, test.error);
    EXPECT_TRUE(read.names.empty());
  }
}

}  // namespace
}  // namespace grid2asc::testing
