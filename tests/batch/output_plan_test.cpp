// The files of a tree that are no inputs, over the in-memory platform: the
// outputs and VRTs of other inputs and names grid2asc turns into themselves
// passed over, each with its reason and the input it comes of (through a
// chain of them); a file named keeps its refusal; and each file passed over
// is reported by exactly one shard.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "batch/plan/archive_plan.h"
#include "batch/plan/output_plan.h"
#include "support/memory_platform.h"
#include "support/with_slashes.h"

namespace grid2asc::testing {
namespace {

using batch::BatchOptions;

struct Passed {
  std::string input;
  std::string reason;
  std::string of;  // "" when none

  bool operator==(const Passed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Passed& passed) {
  return out << passed.input << " (" << passed.reason << ", of '" << passed.of << "')";
}

TEST(OutputPlanTest, WhatATreeHoldsBesideItsInputsIsPassedOver) {
  constexpr const char* OWN = "grid2asc derives the file's own name from it (characters 5 to 7 read ASC)";
  struct Case {
    const char* name;
    std::vector<std::string> files;  // under t/
    std::vector<std::string> arguments;
    std::optional<std::string> suffix;
    std::vector<std::string> inputs;
    std::vector<Passed> passed;
  };
  const Case cases[] = {
      {"outputs in place",
       {"KOLBANDE.94", "KOLBASCE.94", "n/KOLBANDN.94", "n/KOLBASCN.94"},
       {"t"},
       {},
       {"t/KOLBANDE.94", "t/n/KOLBANDN.94"},
       {{"t/KOLBASCE.94", "the output of t/KOLBANDE.94", "t/KOLBANDE.94"},
        {"t/n/KOLBASCN.94", "the output of t/n/KOLBANDN.94", "t/n/KOLBANDN.94"}}},
      {"a chain of suffixed outputs",
       {"a.grd", "a.grd.asc", "a.grd.asc.asc"},
       {"t"},
       ".asc",
       {"t/a.grd"},
       {{"t/a.grd.asc", "the output of t/a.grd", "t/a.grd"},
        {"t/a.grd.asc.asc", "the output of t/a.grd.asc", "t/a.grd"}}},
      {"a VRT and a stray ASCII file",
       {"g.94", "g.94.vrt", "OTHRASCX.94"},
       {"t"},
       {},
       {"t/g.94"},
       {{"t/OTHRASCX.94", OWN, ""}, {"t/g.94.vrt", "the VRT of t/g.94", "t/g.94"}}},
      {"a tree given twice, its outputs passed over once",
       {"KOLBANDE.94", "KOLBASCE.94"},
       {"t", "t"},
       {},
       {"t/KOLBANDE.94"},
       {{"t/KOLBASCE.94", "the output of t/KOLBANDE.94", "t/KOLBANDE.94"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryPlatform system;
    system.add_directory("t");
    system.add_directory("t/n");
    for (const std::string& file : test.files) system.add_file("t/" + file, std::string_view("grid"));
    BatchOptions options;
    options.recursive = true;
    options.files = test.arguments;
    options.suffix = test.suffix;
    const batch::OutputPlan plan = batch::plan_outputs(system, options);
    ASSERT_EQ(plan.errors, std::vector<std::string>{});
    std::vector<std::string> inputs;
    for (const batch::FileJob& job : plan.jobs) inputs.push_back(with_slashes(job.input));
    EXPECT_EQ(inputs, test.inputs);
    std::vector<Passed> passed;
    for (const batch::PassedOver& file : plan.passed_over) {
      passed.push_back(
          Passed{with_slashes(file.input), with_slashes(file.reason), with_slashes(file.of.value_or(""))});
      if (file.of) {
        ASSERT_TRUE(file.of_job.has_value());
        EXPECT_EQ(plan.jobs[*file.of_job].input, *file.of);
      }
    }
    EXPECT_EQ(passed, test.passed);
  }
}

// A grid of the tree that cannot be looked at just now fails, named; the
// files its name gives (its output, its VRT) are still passed over, never
// converted as inputs of their own.
TEST(OutputPlanTest, AGridNotToBeLookedAtStillGivesItsNames) {
  MemoryPlatform system;
  system.add_directory("t");
  for (const char* file : {"t/a.grd", "t/a.grd.asc", "t/a.grd.vrt"})
    system.add_file(file, std::string_view("grid"));
  system.add_fault(Fault{SysOp::file_status, 0, true, platform::SysError::other, 0, ANY_HANDLE, "t/a.grd"});
  BatchOptions options;
  options.recursive = true;
  options.files = {"t"};
  options.suffix = ".asc";
  const batch::OutputPlan plan = batch::plan_outputs(system, options);
  ASSERT_EQ(plan.errors, std::vector<std::string>{});
  ASSERT_EQ(plan.jobs.size(), 1U);
  EXPECT_NE(with_slashes(plan.jobs[0].refusal).find("t/a.grd: cannot be looked at"), std::string::npos)
      << plan.jobs[0].refusal;
  ASSERT_EQ(plan.passed_over.size(), 2U);
  EXPECT_EQ(with_slashes(plan.passed_over[0].reason), "the output of t/a.grd");
  EXPECT_EQ(with_slashes(plan.passed_over[1].reason), "the VRT of t/a.grd");
}

// Under -r -o each output keeps its input's folders below the tree given,
// '/'-joined whatever the separators, and so does a folder of the tree that
// cannot be listed (its own name the last of them).
TEST(OutputPlanTest, EachJobKeepsItsFoldersBelowTheTree) {
  MemoryPlatform system;
  for (const char* folder : {"t", "t/a", "t/a/b", "t/a/c"}) system.add_directory(folder);
  for (const char* file : {"t/top.grd", "t/a/b/x.grd"}) system.add_file(file, std::string_view("grid"));
  system.add_fault(Fault{SysOp::list_folder, 0, true, platform::SysError::other, 0, ANY_HANDLE, "t/a/c"});
  BatchOptions options;
  options.recursive = true;
  options.files = {"t"};
  options.output_dir = "out";
  options.suffix = ".asc";
  const batch::OutputPlan plan = batch::plan_outputs(system, options);
  ASSERT_EQ(plan.errors, std::vector<std::string>{});
  std::vector<std::string> folders;
  for (const batch::FileJob& job : plan.jobs) folders.push_back(with_slashes(job.input) + " in " + job.tree_folder());
  EXPECT_EQ(folders, (std::vector<std::string>{"t/a/b/x.grd in a/b", "t/a/c in a/c", "t/top.grd in "}));
  ASSERT_EQ(plan.jobs.size(), 3U);
  EXPECT_EQ(with_slashes(plan.jobs[0].output), "out/a/b/x.grd.asc");
  EXPECT_EQ(with_slashes(plan.jobs[2].output), "out/top.grd.asc");
}

// A file named on the command line is an input whatever its name: refused
// as ever, also when the walk finds it too.
TEST(OutputPlanTest, AFileNamedKeepsItsRefusal) {
  MemoryPlatform system;
  system.add_directory("t");
  system.add_file("t/KOLBANDE.94", std::string_view("grid"));
  system.add_file("t/KOLBASCE.94", std::string_view("grid"));
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{"t/KOLBASCE.94"}, std::vector<std::string>{"t", "t/KOLBASCE.94"},
        std::vector<std::string>{"t/KOLBASCE.94", "t"}}) {
    SCOPED_TRACE(files.size());
    BatchOptions options;
    options.recursive = true;
    options.files = files;
    const batch::OutputPlan plan = batch::plan_outputs(system, options);
    ASSERT_EQ(plan.errors.size(), 1U);
    EXPECT_NE(with_slashes(plan.errors[0]).find("t/KOLBASCE.94: grid2asc cannot convert a file of this name"),
              std::string::npos)
        << plan.errors[0];
  }
}

// Over the shards, each file passed over is reported once: with the shard
// of the input it comes of, or when it comes of none, by a split of those
// files alone.
TEST(OutputPlanTest, EachFilePassedOverIsReportedByOneShard) {
  MemoryPlatform system;
  system.add_directory("t");
  for (int i = 0; i < 12; ++i) {
    const std::string grid = "KOLBAND" + std::string(1, static_cast<char>('A' + i)) + ".94";
    system.add_file("t/" + grid, std::string(static_cast<std::size_t>(100 + i % 4), 'g'));
    std::string output = grid;
    output.replace(4, 3, "ASC");
    system.add_file("t/" + output, std::string_view("ascii"));
    system.add_file("t/STRYASC" + std::string(1, static_cast<char>('A' + i)) + ".94",
                    std::string_view("ascii"));
  }
  BatchOptions options;
  options.recursive = true;
  options.files = {"t"};
  const batch::OutputPlan whole = batch::plan_outputs(system, options);
  ASSERT_EQ(whole.errors, std::vector<std::string>{});
  ASSERT_EQ(whole.jobs.size(), 12U);
  ASSERT_EQ(whole.passed_over.size(), 24U);
  std::vector<int> reported(whole.passed_over.size());
  for (std::uint32_t k = 0; k < 5; ++k) {
    options.shard = batch::Shard{k, 5};
    const batch::ArchivePlan plan = batch::plan_archive(system, options, whole.jobs, whole.passed_over);
    for (const std::size_t i : plan.picked_passed_over) {
      ++reported[i];
      if (const auto of = whole.passed_over[i].of_job) {
        EXPECT_TRUE(std::count(plan.picked.begin(), plan.picked.end(), *of) == 1)
            << whole.passed_over[i].input;
      }
    }
  }
  EXPECT_EQ(reported, std::vector<int>(whole.passed_over.size(), 1));
}

}  // namespace
}  // namespace grid2asc::testing
