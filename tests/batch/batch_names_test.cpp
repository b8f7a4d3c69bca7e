// The batch's rules on names as text: the parts of a path, the patterns of
// --include, and what a temporary's name tells of the run that made it.
#include <gtest/gtest.h>

#include <string>

#include "batch/plan/name_pattern.h"
#include "batch/model/path_names.h"
#include "batch/run/temporary_names.h"

namespace grid2asc::testing {
namespace {

TEST(PathNames, TakenApartAndJoined) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  };
  const Case cases[] = {
      {"KOLBANDE.94", "", "KOLBANDE.94"},
      {"grids/KOLBANDE.94", "grids", "KOLBANDE.94"},
      {"/KOLBANDE.94", "/", "KOLBANDE.94"},
      {"a//b/x", "a//b", "x"},
      {"a/b/", "a/b", ""},
      {"my grids/a b.94", "my grids", "a b.94"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    EXPECT_EQ(batch::folder_of(test.path), test.folder);
    EXPECT_EQ(batch::file_name_of(test.path), test.file);
  }
  EXPECT_EQ(batch::join_path("", "x"), "x");
  EXPECT_EQ(batch::join_path("a", "x"), "a/x");
  EXPECT_EQ(batch::join_path("a/", "x"), "a/x");
  EXPECT_EQ(batch::join_path("/", "x"), "/x");
#if defined(_WIN32)
  // A folder spelled with backslashes goes on with one; a drive's own
  // current folder takes the name as it is.
  EXPECT_EQ(batch::join_path("My Grids\\a", "x"), "My Grids\\a\\x");
  EXPECT_EQ(batch::join_path("C:", "x"), "C:x");
#endif
  EXPECT_EQ(batch::folder_to_open("x"), ".");
}

TEST(NamePattern, MatchesAsTheShellDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.94", "KOLBANDE.94", true},
      {"*.94", "KOLBANDE.940", false},
      {"*.94", ".94", true},
      {"KOLBAND?.94", "KOLBANDE.94", true},
      {"KOLBAND?.94", "KOLBAND.94", false},
      {"[A-C]*", "Bx", true},
      {"[!A-C]*", "Bx", false},
      {"[]x]", "]", true},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"[ab", "[ab", true},
      {"*", "", true},
      {"?", "", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.pattern) + " " + test.name);
    EXPECT_EQ(batch::name_matches(test.pattern, test.name), test.matches);
  }
}

TEST(TemporaryNames, TellWhoMadeThem) {
  const std::string name = batch::temporary_file_name(1234, 7, 2, "node-01.example");
  EXPECT_EQ(name, ".grid2asc-batch-1234-7-2@node-01.example.tmp");
  const auto origin = batch::temporary_origin(name);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->process, 1234U);
  EXPECT_EQ(origin->host, "node-01.example");
  // An odd host name stays one part of the name.
  EXPECT_EQ(batch::temporary_origin(batch::temporary_file_name(9, 0, 0, "a/b@c"))->host, "a_b_c");
  // The names of earlier versions: the process, but no host.
  EXPECT_EQ(batch::temporary_origin(".grid2asc-batch-77-3.tmp")->host, "");
  EXPECT_EQ(batch::temporary_origin(".grid2asc-batch-77-3-1.tmp")->process, 77U);
  for (const char* other :
       {"KOLBASCE.94", ".grid2asc-batch-.tmp", ".grid2asc-batch-x-1.tmp", ".grid2asc-batch-0-1.tmp",
        ".grid2asc-batch-5.tmp", ".grid2asc-batch-1-2@h.txt"}) {
    EXPECT_FALSE(batch::temporary_origin(other)) << other;
  }
}

}  // namespace
}  // namespace grid2asc::testing
