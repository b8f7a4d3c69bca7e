// The archive's additions to a plan, over the in-memory platform: the
// lists' names added, the VRT files and the report checked against every
// name the run reads or writes, and the inputs of a shard.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch/plan/archive_plan.h"
#include "batch/tell/run_report.h"
#include "support/memory_platform.h"
#include "support/with_slashes.h"

namespace grid2asc::testing {
namespace {

using batch::BatchOptions;
using batch::FileJob;

std::vector<FileJob> jobs_of(const std::vector<std::pair<std::string, std::string>>& names) {
  std::vector<FileJob> jobs;
  for (const auto& [input, output] : names) jobs.push_back(FileJob{input, output, {}});
  return jobs;
}

TEST(ArchivePlanTest, TheVrtAndTheReportNameNoOtherFile) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> jobs;  // input, output
    bool convert;
    const char* report;  // empty: none
    const char* error;   // empty: sound
  };
  const Case cases[] = {
      {"beside_their_inputs", {{"a/x.94", "a/xASC.94"}, {"b/x.94", "b/xASC.94"}}, false, "", ""},
      {"one_folder_for_both",
       {{"a/x.94", "out/xA.94"}, {"b/x.94", "out/xB.94"}},
       false,
       "",
       "the VRT of b/x.94, out/x.94.vrt, would be the VRT of a/x.94"},
      {"a_vrt_that_is_an_input",
       {{"g.94", "gASC.94"}, {"g.94.vrt", "g.9ASCvrt"}},
       false,
       "",
       "the VRT of g.94, g.94.vrt, would be the input g.94.vrt"},
      {"a_vrt_that_is_an_output",
       {{"g.94", "g.94.vrt"}},
       true,
       "",
       "the VRT of g.94, g.94.vrt, would be the output of g.94"},
      {"an_output_not_written", {{"g.94", "g.94.vrt"}}, false, "", ""},
      {"a_report_that_is_an_input",
       {{"g.94", "gASC.94"}},
       false,
       "./g.94",
       "the report file ./g.94 would be the input g.94"},
      {"a_report_that_is_a_vrt",
       {{"g.94", "gASC.94"}},
       false,
       "g.94.vrt",
       "the report file g.94.vrt would be the VRT of g.94"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryPlatform system;
    BatchOptions options;
    options.vrt = true;
    options.convert = test.convert;
    if (*test.report != '\0') options.report_file = test.report;
    const auto plan = batch::plan_archive(system, options, jobs_of(test.jobs));
    EXPECT_EQ(with_slashes(plan.error), test.error);
  }
}

TEST(ArchivePlanTest, ANameThereThatIsAnInputUnderAnotherName) {
  MemoryPlatform system;
  system.add_file("grids/g.94", std::string_view("grid"));
  ASSERT_EQ(system.link_file("grids/g.94", "grids/g.94.vrt").error, platform::SysError::none);
  BatchOptions options;
  options.vrt = true;
  const auto plan = batch::plan_archive(system, options, jobs_of({{"grids/g.94", "grids/gASC.94"}}));
  EXPECT_EQ(with_slashes(plan.error), "the VRT of grids/g.94, grids/g.94.vrt, is the input grids/g.94");
}

TEST(ArchivePlanTest, AShardTakesItsShareOfTheWholeList) {
  MemoryPlatform system;
  std::vector<FileJob> jobs;
  const std::int64_t sizes[] = {5000, 10, 10, 4000, 10, 900};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    jobs.push_back(FileJob{"g" + std::to_string(i), "o" + std::to_string(i), {}});
    jobs.back().input_size = sizes[i];
  }
  // The two large grids alone, the small ones together.
  const std::vector<std::size_t> expected[] = {{0}, {3}, {1, 2, 4, 5}};
  std::vector<std::size_t> all;
  for (std::uint32_t k = 0; k < 3; ++k) {
    BatchOptions options;
    options.shard = batch::Shard{k, 3};
    const auto plan = batch::plan_archive(system, options, jobs);
    EXPECT_EQ(plan.error, "");
    EXPECT_EQ(plan.picked, expected[k]);
    all.insert(all.end(), plan.picked.begin(), plan.picked.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(ArchivePlanTest, ListsAddTheirNamesAfterTheCommandLines) {
  MemoryPlatform system;
  system.add_file("one.list", std::string_view("b.94\nc d.94\n"));
  system.set_stdin(std::string_view("e.94\nf .94\n"), false);
  BatchOptions options;
  options.files = {"a.94"};
  options.files_from = {"one.list", "-"};
  options.null_separated = false;
  EXPECT_EQ(batch::add_listed_files(system, options), "");
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.94", "b.94", "c d.94", "e.94", "f .94"}));
  options.files_from = {"gone.list"};
  EXPECT_EQ(batch::add_listed_files(system, options),
            "gone.list: cannot read the list of files: simulated error 2");
}

// The extra files' objects come from the names found, whatever the names
// hold: one that reads like a line of the verdicts is still one file.
TEST(ArchivePlanTest, TheExtraFilesOfTheUnmatchedFiles) {
  const auto reports = batch::extra_file_reports(
      {"trusted/KOLBASCX.94", "trusted/a b: c.asc", "trusted/extra      x: no input maps to it"});
  ASSERT_EQ(reports.size(), 3U);
  EXPECT_EQ(reports[0].output, "trusted/KOLBASCX.94");
  EXPECT_EQ(reports[1].output, "trusted/a b: c.asc");
  EXPECT_EQ(reports[2].output, "trusted/extra      x: no input maps to it");
  EXPECT_EQ(reports[1].status, batch::ReportStatus::extra);
  EXPECT_FALSE(reports[1].input.has_value());
}

}  // namespace
}  // namespace grid2asc::testing
