// What grid2asc-batch says about a run, the built program on real files:
// a run that is refused leaves nothing behind, the report's summary has
// the process's own exit status, and a folder it cannot list is named.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/batch_run.h"
#include "e2e/user_folder.h"

namespace grid2asc::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each way a --report is refused: exit 2, "nothing converted", and neither
// the -o folder nor any folder above it that was missing is made, nor an
// output written.
TEST(BatchRefusedRun, ARefusedReportLeavesNoFolderMade) {
  struct Case {
    const char* name;
    const char* report;
    const char* message;
  };
  const Case cases[] = {
      {"already_there", "earlier.jsonl",
       "earlier.jsonl: the report file is already there (a report never replaces a file: give another name); "
       "nothing converted"},
      {"its_folder_missing", "nosuch/r.jsonl", "nosuch/r.jsonl: the report file's folder nosuch is not there; "
                                                "nothing converted"},
      {"its_folder_a_file", "file/r.jsonl", "file/r.jsonl: the report file's folder file is a file, not a folder"},
      {"a_folder", "folder", "folder: the report file is a folder; nothing converted"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchFolder folder("grid2asc-batch-refused");
    folder.write("KOLBANDE.94", batch_grid("refused run", 7, 2, 1));
    folder.write("earlier.jsonl", std::string("earlier\n"));
    folder.write("file", std::string("a file\n"));
    fs::create_directory(folder / "folder");
    const ProcessResult run =
        run_batch(folder, {"-o", "made/out", "--report", test.report, "KOLBANDE.94"});
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, test.message)) << run.err;
    EXPECT_FALSE(fs::exists(folder / "made")) << "the -o folder's parent was made";
    EXPECT_EQ(folder.read("earlier.jsonl"), "earlier\n");
    EXPECT_FALSE(fs::exists(folder / "KOLBASCE.94"));
  }
}

// A report inside the -o folder that is still to be made is no refusal:
// the folder is made first, then the report in it.
TEST(BatchRefusedRun, AReportInTheFolderToBeMadeIsWritten) {
  ScratchFolder folder("grid2asc-batch-refused");
  folder.write("KOLBANDE.94", batch_grid("report in -o", 7, 2, 1));
  const ProcessResult run = run_batch(folder, {"-q", "-o", "./out/", "--report", "out/r.jsonl", "KOLBANDE.94"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(contains(folder.read("out/r.jsonl"), "\"type\":\"summary\""));
  EXPECT_TRUE(fs::exists(folder / "out/KOLBASCE.94"));
}

// A refusal that only the making of a folder finds (its parent may not be
// written) comes after the report was made: the report is taken back.
TEST(BatchRefusedRun, AFolderThatCannotBeMadeTakesTheReportBack) {
  const UserProgram program(GRID2ASC_BATCH_EXE);
  const UserFolder user;
  user.write("KOLBANDE.94", as_string(batch_grid("folder refused", 7, 2, 1)), 0644);
  user.make_directory("locked", 0555);
  const ProcessResult run = user.run(program.path(), "", {"-o", "locked/out", "--report", "r.jsonl", "KOLBANDE.94"});
  if (run.not_started) GTEST_SKIP() << *run.not_started << ": the folder's refusal cannot be shown";
  if (::geteuid() != 0 && ::access((user.folder() / "locked").c_str(), W_OK) == 0) {
    GTEST_SKIP() << "this user writes into a folder of mode 0555: the refusal cannot be shown";
  }
  EXPECT_EQ(run.exit_status, 2) << run.err;
  EXPECT_TRUE(contains(run.err, "locked/out: the folder cannot be made: Permission denied; nothing converted"))
      << run.err;
  EXPECT_FALSE(fs::exists(user.folder() / "r.jsonl"));
  EXPECT_FALSE(fs::exists(user.folder() / "locked/out"));
}

// The last line of a report: its summary.
std::string last_line(const std::string& report) {
  const std::size_t end = report.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const std::size_t start = report.rfind('\n', end);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  return report.substr(from, end + 1 - from);
}

// Standard error that fails makes the run a failure, and the report's
// summary says the status the process ends with; a run with nothing to
// say on it (-q, nothing failed) loses nothing and ends with 0.
TEST(BatchReportLastWord, TheSummaryHasTheProcesssExitStatus) {
  struct Case {
    const char* name;
    bool quiet;
    int status;
  };
  for (const Case& test : {Case{"summary_lost", false, 1}, Case{"nothing_to_say", true, 0}}) {
    SCOPED_TRACE(test.name);
    ScratchFolder folder("grid2asc-batch-last-word");
    folder.write("KOLBANDE.94", batch_grid("last word", 7, 2, 1));
    std::vector<std::string> words{"-o", "out", "--report", "r.jsonl", "KOLBANDE.94"};
    if (test.quiet) words.insert(words.begin(), "-q");
    const ProcessResult run =
        run_in(folder, GRID2ASC_BATCH_EXE, "", RunOptions{.arguments = words, .stderr_path = "/dev/full"});
    EXPECT_EQ(run.exit_status, test.status);
    const std::string summary = last_line(folder.read("r.jsonl"));
    EXPECT_TRUE(contains(summary, "\"type\":\"summary\"")) << summary;
    EXPECT_TRUE(contains(summary, "\"exit_status\":" + std::to_string(test.status))) << summary;
    EXPECT_TRUE(fs::exists(folder / "out/KOLBASCE.94"));
  }
}

// An output folder the program may write into but not list (mode 0300):
// the temporaries a dead run left there cannot be looked for, and the
// folder is named, on standard error and in the report, even with -q.
TEST(BatchReportLastWord, AnOutputFolderThatCannotBeListedIsNamed) {
  const UserProgram program(GRID2ASC_BATCH_EXE);
  const UserFolder user;
  user.write("KOLBANDE.94", as_string(batch_grid("not listed", 7, 2, 1)), 0644);
  user.make_directory("out", 0300);
  const ProcessResult run =
      user.run(program.path(), "", {"-q", "-o", "out", "--report", "r.jsonl", "KOLBANDE.94"});
  if (run.not_started) GTEST_SKIP() << *run.not_started << ": a folder that cannot be listed cannot be shown";
  if (!user.as_nobody() && ::geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string why =
      "the folder cannot be listed: Permission denied; temporaries of runs that died were not looked for in it";
  EXPECT_EQ(run.err, "grid2asc-batch: out: " + why + "\n");
  const std::string report = user.folder().read("r.jsonl");
  EXPECT_TRUE(contains(report, "{\"type\":\"folder\",\"folder\":\"out\",\"status\":\"not_listed\","
                               "\"error\":{\"number\":null,\"text\":\"" + why + "\"}}\n"))
      << report;
  EXPECT_TRUE(contains(last_line(report), "\"folders_not_listed\":1,")) << report;
  user.set_mode("out", 0700);
  EXPECT_TRUE(fs::exists(user.folder() / "out/KOLBASCE.94"));
}

}  // namespace
}  // namespace grid2asc::testing
