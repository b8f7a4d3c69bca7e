// The files of a folder of trusted files, listed through the platform: in
// byte order of their names relative to the folder, folders looked into only
// when asked, a folder that cannot be listed named with the reason.
#include "batch/plan/trusted_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_platform.h"

namespace grid2asc::testing {
namespace {

using batch::LetterCaseIndex;
using batch::list_trusted_files;
using batch::TrustedListing;

std::vector<std::string> names_of(const TrustedListing& listing) {
  std::vector<std::string> names;
  for (const batch::ListedFile& file : listing.files) names.push_back(file.name);
  return names;
}

// "a/x" sorts between "a.txt" and "a0" ('.' < '/' < '0'), whatever order
// the folders are walked in.
class TrustedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system.add_directory("trusted");
    system.add_directory("trusted/a");
    system.add_directory("trusted/a/deeper");
    system.add_directory("trusted/empty");
    for (const char* name :
         {"trusted/a0", "trusted/a.txt", "trusted/a b", "trusted/a/x", "trusted/a/deeper/y"}) {
      system.add_file(name, std::string_view("bytes"));
    }
  }
  MemoryPlatform system;
};

TEST_F(TrustedFilesTest, ListsTheFilesInByteOrderAndTheTreeOnlyWhenAsked) {
  struct Case {
    bool recursive;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {false, {"a b", "a.txt", "a0"}},
      {true, {"a b", "a.txt", "a/deeper/y", "a/x", "a0"}},
  };
  for (const Case& c : cases) {
    const TrustedListing listing = list_trusted_files(system, "trusted", c.recursive);
    EXPECT_EQ(names_of(listing), c.names) << "recursive " << c.recursive;
    EXPECT_TRUE(listing.unlisted.empty());
    for (const batch::ListedFile& file : listing.files) {
      EXPECT_EQ(file.identity, batch::identity_of(system.file_status(("trusted/" + file.name).c_str())))
          << file.name;
    }
  }
}

// A folder that cannot be listed is named, with the system's words, and the
// rest of the tree is still listed; so is the folder itself.
TEST_F(TrustedFilesTest, AFolderThatCannotBeListedIsNamedAndTheRestListed) {
  struct Case {
    const char* folder;
    std::vector<std::string> names;
    std::string unlisted;
  };
  const Case cases[] = {
      {"trusted/a", {"a b", "a.txt", "a0"}, "a"},
      {"trusted/a/deeper", {"a b", "a.txt", "a/x", "a0"}, "a/deeper"},
      {"trusted", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    system.add_fault(
        Fault{.op = SysOp::list_folder, .error = platform::SysError::access_denied, .name = c.folder});
    const TrustedListing listing = list_trusted_files(system, "trusted", true);
    EXPECT_EQ(names_of(listing), c.names);
    ASSERT_EQ(listing.unlisted.size(), 1U);
    EXPECT_EQ(listing.unlisted[0].name, c.unlisted);
    EXPECT_EQ(listing.unlisted[0].reason, "simulated error 13");
  }
}

TEST(LetterCaseIndex, FindsTheOtherNamesThatDifferInLetterCaseAlone) {
  std::vector<batch::ListedFile> files;
  for (const char* name :
       {"KOLBASCE.94", "kolbasce.94", "KolbascE.94", "KOLBASCC.94", "a/KOLBASCE.94", "É.94"}) {
    files.push_back({name, {}});
  }
  const LetterCaseIndex index(files);
  struct Case {
    std::string name;
    std::vector<std::string> others;
  };
  const Case cases[] = {
      {"KOLBASCE.94", {"KolbascE.94", "kolbasce.94"}},
      {"kOLBASCE.94", {"KOLBASCE.94", "KolbascE.94", "kolbasce.94"}},
      {"KOLBASCC.94", {}},
      {"A/kolbasce.94", {"a/KOLBASCE.94"}},
      {"KOLBASCW.94", {}},
      {"é.94", {}},  // only A to Z are folded
  };
  for (const Case& c : cases) EXPECT_EQ(index.others(c.name), c.others) << c.name;
}

}  // namespace
}  // namespace grid2asc::testing
