// An archive converted in place, walked again: the outputs and VRT files the
// first run left beside their grids, and names grid2asc turns into
// themselves, are passed over (counted, reported, named), never converted
// and never an error; a file named keeps its refusal; shards run one after
// another into the tree they walk; --exclude beside --include.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/batch_run.h"

namespace grid2asc::testing {
namespace {

namespace fs = std::filesystem;

// The lines of a report whose "type" is `type`.
std::vector<std::string> report_objects(const std::string& report, const std::string& type) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(at, end - at);
    if (line.starts_with("{\"type\":\"" + type + "\"")) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// The value of a string field in one report object, "" when it is null.
std::string field(const std::string& object, const std::string& name) {
  const std::string lead = "\"" + name + "\":\"";
  const std::size_t at = object.find(lead);
  if (at == std::string::npos) return {};
  return object.substr(at + lead.size(), object.find('"', at + lead.size()) - at - lead.size());
}

class BatchInPlaceTest : public ::testing::Test {
 protected:
  // A small grid at `path`; returns grid2asc's output for it.
  std::string add_grid(const std::string& path, std::int32_t rows = 2, std::uint64_t seed = 5) {
    return add_reference_grid(folder, path, rows, seed);
  }

  // Three grids over three levels and a note that is no grid.
  void add_tree() {
    outputs["t/KOLBASCE.94"] = add_grid("t/KOLBANDE.94");
    outputs["t/north/KOLBASCN.94"] = add_grid("t/north/KOLBANDN.94", 3, 6);
    outputs["t/north/coast/KOLBASCC.94"] = add_grid("t/north/coast/KOLBANDC.94", 1, 7);
    folder.write("t/north/notes.txt", std::string("not a grid"));
  }

  ScratchFolder folder{"grid2asc-batch-in-place"};
  std::map<std::string, std::string> outputs;  // of the tree's grids, beside them
};

// Converted in place, then again with --skip-existing: exit 0, nothing
// converted again, every grid skipped, every output passed over as the
// output of its grid, in the summary, the report and on standard error.
TEST_F(BatchInPlaceTest, AnArchiveConvertedInPlaceResumes) {
  add_tree();
  const ProcessResult first = run_batch(folder, {"-q", "-r", "--include", "*.94", "t"});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  for (const auto& [name, bytes] : outputs) EXPECT_EQ(folder.read(name), bytes) << name;
  const auto before = fs::last_write_time(folder / "t/KOLBASCE.94");

  const ProcessResult again =
      run_batch(folder, {"-r", "--include", "*.94", "--skip-existing", "--report", "r.jsonl", "t"});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_NE(again.err.find("grid2asc-batch: passed over t/KOLBASCE.94: the output of t/KOLBANDE.94\n"),
            std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find("grid2asc-batch: 0 converted, 0 failed, 3 skipped, 3 passed over, "),
            std::string::npos)
      << again.err;
  EXPECT_EQ(fs::last_write_time(folder / "t/KOLBASCE.94"), before);
  const std::string report = folder.read("r.jsonl");
  const std::vector<std::string> passed = report_objects(report, "passed_over");
  ASSERT_EQ(passed.size(), 3U) << report;
  EXPECT_EQ(passed[0], R"({"type":"passed_over","input":"t/KOLBASCE.94","of":"t/KOLBANDE.94",)"
                       R"("reason":"the output of t/KOLBANDE.94"})");
  EXPECT_EQ(report_objects(report, "file").size(), 3U) << report;
  const std::vector<std::string> summary = report_objects(report, "summary");
  ASSERT_EQ(summary.size(), 1U);
  EXPECT_NE(summary[0].find(R"("inputs":3,"all_inputs":3,"converted":0,"failed":0,"skipped":3,)"),
            std::string::npos)
      << summary[0];
  EXPECT_NE(summary[0].find(R"("passed_over":3,)"), std::string::npos) << summary[0];

  // Without --skip-existing the grids fail on their outputs as ever, and the
  // outputs found are still passed over, not refused.
  const ProcessResult plain = run_batch(folder, {"-q", "-r", "--include", "*.94", "t"});
  EXPECT_EQ(plain.exit_status, 1) << plain.err;
  EXPECT_NE(plain.err.find("F6415"), std::string::npos) << plain.err;
  EXPECT_EQ(plain.err.find("read ASC"), std::string::npos) << plain.err;
}

// A tree that holds ASCII files no grid of it gives (another converter's),
// and a VRT beside its grid: passed over, each for its reason. A file named
// on the command line keeps its refusal, and the run refuses as before.
TEST_F(BatchInPlaceTest, WhatATreeHoldsBesideItsGridsIsPassedOver) {
  add_tree();
  folder.write("t/north/KOLBASCX.94", std::string("an older ASCII file"));
  folder.write("t/KOLBANDE.94.vrt", std::string("<VRTDataset/>"));
  const ProcessResult tree = run_batch(folder, {"-r", "--include", "*.94*", "--report", "r.jsonl", "t"});
  EXPECT_EQ(tree.exit_status, 0) << tree.err;
  EXPECT_NE(tree.err.find("grid2asc-batch: passed over t/KOLBANDE.94.vrt: the VRT of t/KOLBANDE.94\n"),
            std::string::npos)
      << tree.err;
  EXPECT_NE(tree.err.find("grid2asc-batch: passed over t/north/KOLBASCX.94: grid2asc derives the file's own "
                          "name from it (characters 5 to 7 read ASC)\n"),
            std::string::npos)
      << tree.err;
  EXPECT_NE(tree.err.find("grid2asc-batch: 3 converted, 0 failed, 2 passed over, "), std::string::npos)
      << tree.err;
  for (const auto& [name, bytes] : outputs) EXPECT_EQ(folder.read(name), bytes) << name;
  EXPECT_EQ(folder.read("t/north/KOLBASCX.94"), "an older ASCII file");
  const std::vector<std::string> passed = report_objects(folder.read("r.jsonl"), "passed_over");
  ASSERT_EQ(passed.size(), 2U);
  EXPECT_NE(passed[1].find(R"("input":"t/north/KOLBASCX.94","of":null,)"), std::string::npos) << passed[1];

  const ProcessResult named = run_batch(folder, {"-q", "-r", "t", "t/north/KOLBASCX.94"});
  EXPECT_EQ(named.exit_status, 2) << named.err;
  EXPECT_NE(named.err.find("t/north/KOLBASCX.94: grid2asc cannot convert a file of this name: grid2asc "
                           "derives the file's own name from it (characters 5 to 7 read ASC); nothing "
                           "converted\n"),
            std::string::npos)
      << named.err;
  // The refusal of a sound command line points to no help.
  EXPECT_EQ(named.err.find("--help"), std::string::npos) << named.err;
}

// Two shards run one after another without -o (and with --vrt): the second
// walks a tree the first has written into, and still takes its own share:
// every grid converted once, none refused, nothing passed over converted.
TEST_F(BatchInPlaceTest, ShardsRunOneAfterAnotherIntoTheTreeTheyWalk) {
  for (int i = 0; i < 9; ++i) {
    const std::string name = "t/" + std::string(1, static_cast<char>('a' + i)) + "/KOLBAND" +
                             std::string(1, static_cast<char>('A' + i)) + ".94";
    std::string output = name;
    output.replace(output.size() - 7, 3, "ASC");
    outputs[output] = add_grid(name, 1 + i % 3, 10 + static_cast<std::uint64_t>(i));
  }
  for (const bool vrt : {false, true}) {
    SCOPED_TRACE(vrt ? "--vrt --convert" : "ASCII files");
    std::multiset<std::string> converted;
    for (const char* shard : {"0/2", "1/2"}) {
      std::vector<std::string> arguments{"-q", "-r", "--shard", shard, "--report", "r.jsonl", "t"};
      if (vrt) arguments.insert(arguments.end(), {"--vrt", "--convert", "--force"});
      const ProcessResult run = run_batch(folder, arguments);
      EXPECT_EQ(run.exit_status, 0) << shard << ": " << run.err;
      const std::string report = folder.read("r.jsonl");
      for (const std::string& object : report_objects(report, "file")) {
        EXPECT_EQ(field(object, "status"), "converted") << object;
        converted.insert(field(object, "input"));
      }
      for (const std::string& object : report_objects(report, "passed_over")) {
        EXPECT_FALSE(converted.contains(field(object, "input"))) << object;
      }
      fs::remove(folder / "r.jsonl");
    }
    EXPECT_EQ(converted.size(), 9U);
    EXPECT_EQ(std::set<std::string>(converted.begin(), converted.end()).size(), 9U);
    for (const auto& [name, bytes] : outputs) EXPECT_EQ(folder.read(name), bytes) << name;
  }
}

// --exclude: a name it matches is never converted, found under a folder or
// named; with --include, a file is taken when it matches an --include and
// no --exclude.
TEST_F(BatchInPlaceTest, ExcludeLeavesOutWhatItMatches) {
  add_tree();
  const std::string other = add_grid("other.94", 2, 9);
  const ProcessResult result = run_batch(
      folder, {"-r", "--include", "*.94", "--exclude", "*N.94", "--exclude", "[!K]*", "t", "other.94"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(result.err.starts_with("grid2asc-batch: 2 converted, 0 failed, ")) << result.err;
  EXPECT_TRUE(folder.exists("t/KOLBASCE.94"));
  EXPECT_TRUE(folder.exists("t/north/coast/KOLBASCC.94"));
  EXPECT_FALSE(folder.exists("t/north/KOLBASCN.94"));
  EXPECT_FALSE(folder.exists("otheASC4"));

  const ProcessResult empty = run_batch(folder, {"--exclude", "", "other.94"});
  EXPECT_EQ(empty.exit_status, 2);
  EXPECT_NE(empty.err.find("--exclude takes a pattern of file names"), std::string::npos) << empty.err;
  EXPECT_NE(empty.err.find("Try 'grid2asc-batch --help'"), std::string::npos) << empty.err;
  (void)other;
}

}  // namespace
}  // namespace grid2asc::testing
