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

}  // namespace
}  // namespace grid2asc::testing
