// What Windows leaves to the program: the wildcards of its FILE arguments,
// and names whose parts end with a dot or a blank, which it drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/plan/input_files.h"
#include "batch/plan/kept_names.h"
#include "batch/plan/wildcards.h"
#include "support/memory_platform.h"

namespace grid2asc::testing {
namespace {

using Names = std::vector<std::string>;

// Names as Windows treats them: letter case folded (A to Z, and the
// capital umlaut of the tests), wildcards and trailing dots left to the
// program.
class WindowsNames final : public MemoryPlatform {
 public:
  std::string folded_name(std::string_view name) override {
    std::string folded;
    for (std::size_t at = 0; at < name.size(); ++at) {
      if (name.substr(at, 2) == "\xc3\x84") {
        folded += "\xc3\xa4";
        ++at;
      } else {
        folded += name[at] >= 'A' && name[at] <= 'Z' ? static_cast<char>(name[at] - 'A' + 'a') : name[at];
      }
    }
    return folded;
  }
  bool drops_trailing_dots_and_blanks() const override { return true; }
  bool expands_wildcards() const override { return true; }
};

TEST(Wildcards, StarAndQuestionMarkAsWindowsProgramsTakeThem) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*", "", true},
      {"*.94", "KOLBANDE.94", true},
      {"*.94", "KOLBANDE.94.bak", false},
      {"a*b*c", "aXbYbZc", true},
      {"?.94", "\xc3\xa4.94", true},  // one character of two bytes
      {"??.94", "\xc3\xa4.94", false},
      {"*\xc3\xa4*", "x\xc3\xa4y", true},
      {"[a].94", "a.94", false},  // no sets: '[' is itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(batch::wildcard_matches(c.pattern, c.name), c.matches);
  }
}

TEST(Wildcards, ExpandedInSortedOrderAndLeftAsGivenWhenNothingMatches) {
  WindowsNames system;
  for (const char* name : {"g/B.94", "g/a.94", "g/c.grd", "g/\xc3\x84.94", "top.94"}) {
    system.add_file(name, std::string_view("grid"));
  }
  struct Case {
    const char* file;
    Names expanded;
  };
  const Case cases[] = {
      // By the folded name: a, B, then the umlaut, whose bytes come later.
      {"g/*.94", {"g/a.94", "g/B.94", "g/\xc3\x84.94"}},
      {"g/?.94", {"g/a.94", "g/B.94", "g/\xc3\x84.94"}},
      {"g/b.*", {"g/B.94"}},
      {"g/*.*", {"g/a.94", "g/B.94", "g/c.grd", "g/\xc3\x84.94"}},
      {"*.94", {"top.94"}},
      {"g/x*", {"g/x*"}},
      {"nowhere/*.94", {"nowhere/*.94"}},
      {"g/a.94", {"g/a.94"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(batch::expand_wildcards(system, {c.file}), c.expanded);
  }
  // A pattern left as given fails as the file it names, which is none.
  const std::vector<batch::InputFile> found = batch::find_input_files(system, {"g/x*", "g/a.94"}, {});
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0].refusal, "g/x*: no file matches this pattern");
  EXPECT_EQ(found[1].refusal, "");

  // Where the shell expands them, the program takes '*' as part of a name.
  MemoryPlatform posix;
  EXPECT_EQ(batch::expand_wildcards(posix, {"g/*.94"}), Names{"g/*.94"});
  EXPECT_EQ(batch::find_input_files(posix, {"g/x*"}, {})[0].refusal, "");
}

TEST(KeptNames, APartEndingWithADotOrABlankIsNamedWhereTheSystemDropsThem) {
  struct Case {
    const char* name;
    const char* unkept;
  };
  const Case cases[] = {
      {"out. ", "out. "}, {"out.", "out."},     {"a/b./c", "b."},          {"a/b /c", "b "},
      {"...", "..."},     {"./out/../x", ""},   {"out", ""},               {"C:\\data\\out", ""},
      {"out ./", "out ."}, {"\\\\?\\C:\\out. ", ""},
  };
  const WindowsNames windows;
  const MemoryPlatform posix;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(batch::unkept_part(windows, c.name), c.unkept);
    EXPECT_EQ(batch::unkept_part(posix, c.name), "");
  }
}

}  // namespace
}  // namespace grid2asc::testing
