// The lines of --compare beyond each file's own: the trusted files no input
// maps to, and the folders that could not be listed, with how they count.
#include "batch/tell/compare_report.h"
#include "batch/plan/compare_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_platform.h"
#include "support/with_slashes.h"

namespace grid2asc::testing {
namespace {

using batch::CompareOutcome;
using batch::CompareTally;
using batch::CompareVerdict;
using batch::FileJob;
using batch::FileOutcome;

// Two inputs; the trusted folder holds the first one's file, the second's
// only in other letter case, a second name of the first's, and two others.
class CompareReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system.add_directory("grids");
    system.add_directory("trusted");
    system.add_directory("trusted/notes");
    for (const char* name : {"grids/KOLBANDE.94", "grids/KOLBANDW.94", "trusted/KOLBASCE.94",
                             "trusted/kolbascw.94", "trusted/OLD.94", "trusted/zz", "trusted/notes/a"}) {
      system.add_file(name, std::string_view(name));
    }
    EXPECT_EQ(system.link_file("trusted/KOLBASCE.94", "trusted/second name").error, platform::SysError::none);
    jobs.push_back(FileJob{"grids/KOLBANDE.94", "grids/KOLBASCE.94", {}});
    jobs.push_back(FileJob{"grids/KOLBANDW.94", "grids/KOLBASCW.94", {}});
  }
  MemoryPlatform system;
  std::vector<FileJob> jobs;
};

TEST_F(CompareReportTest, TheFilesNoInputMapsToAreExtraAndAFolderNotListedIsFailed) {
  struct Case {
    const char* label;
    bool list_fails;
    CompareVerdict west;  // the second input's verdict
    std::string west_line;
    std::string lines;
    std::size_t extra;
    std::size_t failed;
  };
  const Case cases[] = {
      {"the second missing", false, CompareVerdict::missing,
       "missing    grids/KOLBANDW.94: no KOLBASCW.94 in trusted; there is trusted/kolbascw.94, the name in "
       "other letter case\n",
       "extra      trusted/OLD.94: no input maps to it\n"
       "extra      trusted/zz: no input maps to it\n",
       2, 0},
      // Not missing (on a system that folds letter case): the other name is
      // then one no input maps to.
      {"the second found", false, CompareVerdict::same, "same       grids/KOLBANDW.94: trusted/KOLBASCW.94\n",
       "extra      trusted/OLD.94: no input maps to it\n"
       "extra      trusted/kolbascw.94: no input maps to it\n"
       "extra      trusted/zz: no input maps to it\n",
       3, 0},
      {"the folder not listed", true, CompareVerdict::missing,
       "missing    grids/KOLBANDW.94: no KOLBASCW.94 in trusted\n",
       "failed     trusted: cannot be listed: simulated error 13; extra files in it are not known\n", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.list_fails) {
      system.add_fault(Fault{.op = SysOp::list_folder, .error = platform::SysError::access_denied});
    }
    const batch::ComparePlan plan = batch::plan_comparisons(system, jobs, "trusted", false);
    ASSERT_EQ(plan.error, "");
    const std::vector<FileOutcome> conversions(2, FileOutcome{true, "", 0});
    std::vector<CompareOutcome> comparisons(2);
    comparisons[0].verdict = CompareVerdict::same;
    comparisons[1].verdict = c.west;
    EXPECT_EQ(with_slashes(batch::compare_lines(plan, 1, jobs[1], conversions[1], comparisons[1])),
              c.west_line);

    CompareTally tally;
    for (std::size_t i = 0; i < jobs.size(); ++i) tally.add(conversions[i], comparisons[i]);
    EXPECT_EQ(with_slashes(batch::unmatched_lines(plan, conversions, comparisons, tally)), c.lines);
    EXPECT_EQ(tally.extra, c.extra);
    EXPECT_EQ(tally.failed, c.failed);
  }
}

}  // namespace
}  // namespace grid2asc::testing
