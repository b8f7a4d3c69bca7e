// How grid2asc-batch puts its outputs in place, on the real binary, on both
// of its paths: unnamed files named at the end (Linux's O_TMPFILE), and the
// named temporaries of a file system that refuses them, which strace stands
// in for by failing every unnamed create (openat2) with EOPNOTSUPP. On both,
// the outputs are grid2asc's byte for byte, --force replaces and
// --keep-partial keeps as ever, and nothing else is left in the folder; a
// SIGKILL mid-run leaves nothing on the first path, and on the second a
// temporary that the next run removes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/batch_run.h"
#include "e2e/traced_run.h"

namespace grid2asc::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The strace options that take each path: none is refused, or every unnamed
// create is, as a file system without unnamed files refuses it.
struct PlacementPath {
  const char* name;
  std::vector<std::string> strace_options;
  bool unnamed;
};

const PlacementPath PATHS[] = {
    {"unnamed_files", {"-e", "trace=openat2"}, true},
    {"named_temporaries", {"-e", "trace=openat2", "-e", "inject=openat2:error=EOPNOTSUPP"}, false},
};

class BatchPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = strace_refusal(); !why.empty()) {
      GTEST_SKIP() << why << ": no file system here refuses unnamed files, and strace stands in for one";
    }
  }

  std::string add_grid(const std::string& name, std::int32_t rows, std::uint64_t seed) {
    const std::vector<unsigned char> bytes = batch_grid("placed " + name, 9, rows, seed);
    folder.write(name, bytes);
    return grid2asc_reference(bytes, name).output;
  }

  // The files under `under` whose name is a temporary's.
  std::vector<std::string> temporaries(const std::string& under) const {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder / under, ignored)) {
      if (entry.path().filename().string().starts_with(".grid2asc-batch-"))
        found.push_back(entry.path().filename().string());
    }
    return found;
  }

  // One run to its end under strace; its exit status.
  int run_on(const PlacementPath& path, const std::vector<std::string>& arguments) {
    return wait_traced(start_traced(folder, path.strace_options, arguments));
  }

  ScratchFolder folder{"grid2asc-batch-placement"};
};

TEST_F(BatchPlacementTest, BothPathsPlaceGrid2ascsBytesAndLeaveNothingElse) {
  const std::string a = add_grid("KOLBANDE.94", 30, 5);
  const std::string b = add_grid("KOLBANDF.94", 2, 6);
  const std::string cut = add_grid("KOLBANDG.94", 20, 7);
  // The third grid cut short: its conversion fails part-way.
  {
    std::string bytes = folder.read("KOLBANDG.94");
    bytes.resize(bytes.size() - 1848 * 5);
    folder.write("KOLBANDG.94", bytes);
  }
  for (const PlacementPath& path : PATHS) {
    SCOPED_TRACE(path.name);
    fs::remove_all(folder / "out");
    EXPECT_EQ(run_on(path, {"-q", "-o", "out", "KOLBANDE.94", "KOLBANDF.94"}), 0) << folder.read(".stderr");
    EXPECT_EQ(folder.read("out/KOLBASCE.94"), a);
    EXPECT_EQ(folder.read("out/KOLBASCF.94"), b);

    // Without --force an output there is left alone; with it, replaced.
    folder.write("out/KOLBASCE.94", std::string("older"));
    EXPECT_EQ(run_on(path, {"-q", "-o", "out", "KOLBANDE.94"}), 1);
    EXPECT_EQ(folder.read("out/KOLBASCE.94"), "older");
    EXPECT_EQ(run_on(path, {"-q", "--force", "-o", "out", "KOLBANDE.94"}), 0) << folder.read(".stderr");
    EXPECT_EQ(folder.read("out/KOLBASCE.94"), a);

    // A failed conversion: nothing, or with --keep-partial what grid2asc
    // keeps, a prefix of its whole output.
    EXPECT_EQ(run_on(path, {"-q", "-o", "out", "KOLBANDG.94"}), 1);
    EXPECT_FALSE(folder.exists("out/KOLBASCG.94"));
    EXPECT_EQ(run_on(path, {"-q", "--keep-partial", "-o", "out", "KOLBANDG.94"}), 1);
    ASSERT_TRUE(folder.exists("out/KOLBASCG.94"));
    const std::string kept = folder.read("out/KOLBASCG.94");
    EXPECT_FALSE(kept.empty());
    EXPECT_TRUE(cut.starts_with(kept)) << kept.size() << " bytes kept";
    EXPECT_EQ(temporaries("out"), std::vector<std::string>{});
  }
}

// SIGKILL while a slow file is written: no cleaning up can run. Unnamed
// files go with the process; a named temporary stays, and the next run
// removes it (the process that made it is gone).
TEST_F(BatchPlacementTest, ASigkillLeavesNothingWhereFilesAreUnnamed) {
  const std::string slow = add_grid("KOLBANDE.94", 400, 8);
  for (const PlacementPath& path : PATHS) {
    SCOPED_TRACE(path.name);
    fs::remove_all(folder / "out");
    std::vector<std::string> options = path.strace_options;
    options[1] += ",write";
    for (const char* word : {"-e", "inject=write:delay_exit=200000"}) options.emplace_back(word);
    const TracedRun run = start_traced(folder, options, {"-q", "-j", "1", "-o", "out", "KOLBANDE.94"});
    ASSERT_GT(run.program, 0);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    const auto under_way = [&] {
      return !unnamed_file_sizes(run.program, folder / "out").empty() || !temporaries("out").empty();
    };
    while (std::chrono::steady_clock::now() < deadline && !under_way()) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(under_way());
    EXPECT_EQ(unnamed_file_sizes(run.program, folder / "out").empty(), !path.unnamed);
    ASSERT_EQ(::kill(run.program, SIGKILL), 0) << std::strerror(errno);
    wait_traced(run);
    EXPECT_FALSE(folder.exists("out/KOLBASCE.94"));
    EXPECT_EQ(temporaries("out").size(), path.unnamed ? 0U : 1U);

    EXPECT_EQ(run_on(path, {"-q", "-o", "out", "KOLBANDE.94"}), 0) << folder.read(".stderr");
    EXPECT_EQ(folder.read("out/KOLBASCE.94"), slow);
    EXPECT_EQ(temporaries("out"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace grid2asc::testing
