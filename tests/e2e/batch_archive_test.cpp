// grid2asc-batch over a whole archive, the built program on real files and
// real processes: folder trees mirrored, every collision listed, a batch
// resumed, inputs that are not regular files refused, temporaries of a run
// that died removed by the next, standard output that fails, and the run
// stopped by a signal with nothing of it left behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/batch_run.h"
#include "e2e/traced_run.h"

extern "C" {
extern char** environ;
}

namespace grid2asc::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class BatchArchiveTest : public ::testing::Test {
 protected:
  // A small grid at `path`, its folders made; returns grid2asc's output for it.
  std::string add_grid(const std::string& path, std::int32_t rows = 2, std::uint64_t seed = 5) {
    return add_reference_grid(folder, path, rows, seed);
  }

  // The temporaries in the folder: the named ones, and the unnamed files
  // `program` has open there (none once it has exited).
  std::vector<std::string> temporaries(pid_t program = 0) const {
    std::vector<std::string> found;
    if (program > 0) {
      for (const std::uintmax_t size : unnamed_file_sizes(program, folder.path()))
        found.push_back("an unnamed file of " + std::to_string(size) + " bytes");
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
      if (entry.path().filename().string().starts_with(".grid2asc-batch-")) {
        found.push_back(fs::relative(entry.path(), folder.path()).generic_string());
      }
    }
    return found;
  }

  ScratchFolder folder{"grid2asc-batch-archive"};
};

// -r -o: a tree of three levels, its folders made under the -o folder (made
// itself, with its parents), each output byte for byte grid2asc's; the
// --include patterns pick the files.
TEST_F(BatchArchiveTest, RecursiveOutputMirrorsTheTreeAndMakesItsFolders) {
  const std::string top = add_grid("archive/KOLBANDE.94");
  const std::string middle = add_grid("archive/north/KOLBANDN.94", 3, 6);
  const std::string deep = add_grid("archive/north/coast/KOLBANDC.94", 1, 7);
  add_grid("archive/north/notes.txt", 1, 8);

  const ProcessResult result =
      run_batch(folder, {"-q", "-r", "--include", "*.94", "-o", "out/ascii", "archive"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(folder.read("out/ascii/KOLBASCE.94"), top);
  EXPECT_EQ(folder.read("out/ascii/north/KOLBASCN.94"), middle);
  EXPECT_EQ(folder.read("out/ascii/north/coast/KOLBASCC.94"), deep);
  EXPECT_FALSE(folder.exists("out/ascii/north/noteASCxt"));

  // Without -o, each output beside its input; the files in sorted order.
  const ProcessResult beside =
      run_batch(folder, {"-r", "--include", "*.94", "--include", "*.txt", "archive"});
  ASSERT_EQ(beside.exit_status, 0) << beside.err;
  EXPECT_EQ(folder.read("archive/north/coast/KOLBASCC.94"), deep);
  EXPECT_TRUE(folder.exists("archive/north/noteASCxt"));
  EXPECT_TRUE(beside.err.starts_with("grid2asc-batch: 4 converted, 0 failed, ")) << beside.err;
}

// The -o folder inside the tree given is not walked as input: a rerun finds
// the same three grids, and skips them.
TEST_F(BatchArchiveTest, AnOutputFolderInsideTheTreeIsNoInput) {
  add_grid("archive/KOLBANDE.94");
  add_grid("archive/north/KOLBANDN.94", 3, 6);
  add_grid("archive/north/coast/KOLBANDC.94", 1, 7);
  const ProcessResult first = run_batch(folder, {"-r", "-o", "archive/ascii", "archive"});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  const ProcessResult again = run_batch(folder, {"-r", "-o", "archive/ascii", "--skip-existing", "archive"});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_TRUE(again.err.starts_with("grid2asc-batch: 0 converted, 0 failed, 3 skipped, ")) << again.err;
}

TEST_F(BatchArchiveTest, AnOutputFolderThatIsAFileIsSaidToBeOne) {
  add_grid("KOLBANDE.94");
  folder.write("ascii", std::string("a file"));
  const ProcessResult result = run_batch(folder, {"-o", "ascii", "KOLBANDE.94"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("grid2asc-batch: ascii: is a file, not a folder; nothing converted"),
            std::string::npos)
      << result.err;
}

// Every set of inputs that would write one output, each listed once.
TEST_F(BatchArchiveTest, EveryCollisionIsListedAndNothingIsWritten) {
  std::vector<std::string> arguments{"-o", "out"};
  for (const char* name :
       {"a/tile1.grd", "b/tile1.grd", "c/tile1.grd", "tile1.grd", "tile2.grd", "d/x.94", "e/x.94"}) {
    add_grid(name);
    arguments.emplace_back(name);
  }
  const ProcessResult result = run_batch(folder, arguments);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("grid2asc-batch: a/tile1.grd, b/tile1.grd, c/tile1.grd, tile1.grd and tile2.grd "
                            "would all write out/tileASCrd\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(
      result.err.find("grid2asc-batch: d/x.94 and e/x.94 would all write out/x.94ASC; nothing converted\n"),
      std::string::npos)
      << result.err;
  EXPECT_FALSE(folder.exists("out"));
}

// A batch where one file failed: the rerun with --skip-existing leaves the
// finished outputs as they are, converts the one now mended, exits 0.
TEST_F(BatchArchiveTest, SkipExistingResumesAHalfDoneBatch) {
  const std::string one = add_grid("one.grd");
  const std::string two = add_grid("two.grd", 2, 9);
  folder.write("cut.grd", batch_grid("cut", 7, 4, 3, 2));
  const ProcessResult first = run_batch(folder, {"-q", "one.grd", "cut.grd", "two.grd"});
  ASSERT_EQ(first.exit_status, 1) << first.err;
  const auto before = fs::last_write_time(folder / "one.ASC");

  const std::string mended = add_grid("cut.grd", 4, 3);
  const ProcessResult rerun = run_batch(folder, {"--skip-existing", "one.grd", "cut.grd", "two.grd"});
  EXPECT_EQ(rerun.exit_status, 0) << rerun.err;
  EXPECT_TRUE(rerun.err.starts_with("grid2asc-batch: 1 converted, 0 failed, 2 skipped, ")) << rerun.err;
  EXPECT_EQ(folder.read("cut.ASC"), mended);
  EXPECT_EQ(folder.read("one.ASC"), one);
  EXPECT_EQ(folder.read("two.ASC"), two);
  EXPECT_EQ(fs::last_write_time(folder / "one.ASC"), before);
}

// A FIFO with nothing writing to it, a socket's stand-in and a folder
// without -r: each refused at once, named, the other files converted.
TEST_F(BatchArchiveTest, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  const std::string good = add_grid("good.grd");
  ASSERT_EQ(::mkfifo((folder / "pipe.grd").c_str(), 0600), 0);
  fs::create_directories(folder / "sub");
  const auto started = std::chrono::steady_clock::now();
  const ProcessResult result =
      run_batch(folder, {"-q", "-j", "1", "pipe.grd", "sub", "/dev/zero", "good.grd"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "pipe.grd: a FIFO (named pipe), not a regular file; not opened\n"
            "sub: a folder, not a file; give -r to convert the files under it\n"
            "/dev/zero: a device, not a regular file; not opened\n");
  EXPECT_EQ(folder.read("goodASCd"), good);

  fs::create_directories(folder / "trusted");
  const ProcessResult compared = run_batch(folder, {"-q", "--compare", "trusted", "pipe.grd"});
  EXPECT_EQ(compared.exit_status, 1);
  EXPECT_EQ(compared.out, "failed     pipe.grd: not converted, nothing compared\n");
}

// The bytes of a partial output kept with --keep-partial are written bytes.
TEST_F(BatchArchiveTest, TheSummaryCountsTheBytesKeptOfAFailedConversion) {
  folder.write("cut.grd", batch_grid("cut", 461, 40, 3, 20));
  const ProcessResult result = run_batch(folder, {"--keep-partial", "cut.grd"});
  EXPECT_EQ(result.exit_status, 1);
  const std::size_t kept = folder.read("cut.ASC").size();
  ASSERT_GT(kept, 1000U);
  EXPECT_NE(result.err.find("grid2asc-batch: 0 converted, 1 failed, "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(" (" + std::to_string(kept) + " bytes) written in "), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("grid2asc-batch: failed:\n  cut.grd\n"), std::string::npos) << result.err;
}

std::string host_name() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// The temporary of a process that no longer runs on this host is removed
// and counted; that of a process still running, or of another host, is
// left and named.
TEST_F(BatchArchiveTest, TemporariesOfARunThatDiedAreRemovedByTheNext) {
  add_grid("KOLBANDE.94");
  pid_t dead = 0;
  char true_program[] = "/bin/true";
  char* words[] = {true_program, nullptr};
  ASSERT_EQ(::posix_spawn(&dead, true_program, nullptr, nullptr, words, environ), 0);
  ::waitpid(dead, nullptr, 0);
  const std::string host = host_name();
  const std::string stale = ".grid2asc-batch-" + std::to_string(dead) + "-0-0@" + host + ".tmp";
  const std::string alive = ".grid2asc-batch-" + std::to_string(::getpid()) + "-3-0@" + host + ".tmp";
  const std::string elsewhere = ".grid2asc-batch-" + std::to_string(dead) + "-1-0@another-host.tmp";
  for (const std::string& name : {stale, alive, elsewhere}) folder.write(name, std::string("half a file"));

  const ProcessResult result = run_batch(folder, {"KOLBANDE.94"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_FALSE(folder.exists(stale));
  EXPECT_TRUE(folder.exists(alive));
  EXPECT_TRUE(folder.exists(elsewhere));
  EXPECT_NE(result.err.find(alive + ": a temporary of process " + std::to_string(::getpid()) +
                            ", which still runs; left as it is"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(elsewhere + ": a temporary of process " + std::to_string(dead) +
                            " on another-host; left as it is"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("; 1 stale temporary file of runs that died removed"), std::string::npos)
      << result.err;
}

// A killed container's run was process 1, as the next container's is: the
// next run, process 1 again in a pid namespace of its own, tells its
// predecessor's temporaries by their time and removes them, with those of
// an earlier version of its number. A temporary that a run outside the
// namespace still writes (its number means nothing inside) is held open
// against writers, and left.
TEST_F(BatchArchiveTest, InAPidNamespaceTheTemporariesOfAnEarlierProcessOneAreRemoved) {
  const ProcessResult probe = start_in(folder, "/usr/bin/unshare", "", RunOptions{.arguments = {"-p", "-f", "true"}});
  if (probe.not_started || probe.exit_status != 0) {
    GTEST_SKIP() << "unshare -p -f cannot make a pid namespace here (it needs root): " << probe.err;
  }
  const std::string expected = add_grid("KOLBANDE.94");
  const std::string host = host_name();
  const std::string killed = ".grid2asc-batch-1-0-0-5@" + host + ".tmp";
  const std::string earlier = ".grid2asc-batch-1-2-0@" + host + ".tmp";
  const std::string written = ".grid2asc-batch-" + std::to_string(::getpid()) + "-0-0-5@" + host + ".tmp";
  for (const std::string& name : {killed, earlier, written}) folder.write(name, std::string("half a file"));
  const int held = ::open((folder / written).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  const ProcessResult result = run_in(
      folder, "/usr/bin/unshare", "", RunOptions{.arguments = {"-p", "-f", GRID2ASC_BATCH_EXE, "KOLBANDE.94"}});
  ::close(held);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_FALSE(folder.exists(killed));
  EXPECT_FALSE(folder.exists(earlier));
  EXPECT_TRUE(folder.exists(written));
  EXPECT_NE(result.err.find(written + ": a temporary that a run still writes"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("; 2 stale temporary files of runs that died removed"), std::string::npos)
      << result.err;
  EXPECT_EQ(folder.read("KOLBASCE.94"), expected);
}

// A tree, or a pattern, that gives no file at all converts nothing and
// says so, with -q too: most often the pattern was mistyped.
TEST_F(BatchArchiveTest, ATreeOrAPatternThatGivesNoFileIsTold) {
  add_grid("archive/notes.txt");
  fs::create_directories(folder / "empty/deeper");
  struct Case {
    std::vector<std::string> arguments;
    const char* told;
  };
  const Case cases[] = {
      {{"-q", "-r", "--include", "*.94", "archive"}, "grid2asc-batch: archive: no file under it matches --include *.94\n"},
      {{"-q", "-r", "--include", "'*.94'", "--include", "*.grd", "archive"},
       "grid2asc-batch: archive: no file under it matches --include '*.94' or --include *.grd\n"},
      {{"-q", "-r", "empty"}, "grid2asc-batch: empty: no file found under it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    const ProcessResult result = run_batch(folder, c.arguments);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, c.told);
  }
  // A tree that gives one file is not told of.
  const ProcessResult picked = run_batch(folder, {"-q", "-r", "--include", "*.txt", "archive", "empty"});
  EXPECT_EQ(picked.err, "grid2asc-batch: empty: no file under it matches --include *.txt\n");
}

// Verdicts and help that cannot be written are a failure, told on
// standard error: a full device, a pipe nobody reads.
TEST_F(BatchArchiveTest, StandardOutputThatFailsIsAFailure) {
  add_grid("KOLBANDE.94");
  add_grid("KOLBANDC.94");
  fs::create_directories(folder / "trusted");
  struct Case {
    const char* name;
    RunOptions options;
  };
  const Case cases[] = {
      {"compare_to_full_device",
       {.arguments = {"--compare", "trusted", "KOLBANDE.94", "KOLBANDC.94"}, .stdout_path = "/dev/full"}},
      {"compare_to_closed_pipe",
       {.arguments = {"--compare", "trusted", "KOLBANDE.94", "KOLBANDC.94"}, .stdout_closed_pipe = true}},
      {"help_to_full_device", {.arguments = {"--help"}, .stdout_path = "/dev/full"}},
      {"version_to_closed_pipe", {.arguments = {"--version"}, .stdout_closed_pipe = true}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ProcessResult result = run_in(folder, GRID2ASC_BATCH_EXE, "", test.options);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_NE(result.err.find("grid2asc-batch: write error on standard output: "), std::string::npos)
        << result.err;
  }
}

// A real SIGINT, SIGTERM or SIGHUP to a run at -j 1 and -j 4, whose writes
// strace holds for a while: every temporary removed, the outputs already in
// place kept, one line saying what was done, and 128 + the signal's number.
TEST_F(BatchArchiveTest, ASignalStopsTheRunAndLeavesNoTemporary) {
  if (const std::string why = strace_refusal(); !why.empty()) {
    GTEST_SKIP() << why << ": the run cannot be held at a known point";
  }
  struct Case {
    const char* name;
    int signal;
    const char* jobs;
    const char* signal_name;
  };
  const Case cases[] = {
      {"sigint_one_at_a_time", SIGINT, "1", "SIGINT"},
      {"sigterm_four_at_once", SIGTERM, "4", "SIGTERM"},
      {"sighup_four_at_once", SIGHUP, "4", "SIGHUP"},
  };
  const std::string quick = add_grid("a-quick.grd", 1);
  // Slow: rows for two blocks of the batch's, so three held writes (two
  // blocks, then the close) where the quick file has one.
  for (int i = 0; i < 6; ++i)
    add_grid("s" + std::to_string(i) + "slow.grd", 7000, 10 + static_cast<std::uint64_t>(i));
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      if (entry.path().filename().string().find("ASC") != std::string::npos) fs::remove(entry.path());
    }
    const std::string err_path = (folder / ".stderr").string();
    std::vector<std::string> words{STRACE,
                                   "-f",
                                   "-o",
                                   "/dev/null",
                                   "-e",
                                   "trace=write,pwrite64,writev",
                                   "-e",
                                   "inject=write,pwrite64,writev:delay_exit=300000",
                                   "-e",
                                   "signal=none",
                                   GRID2ASC_BATCH_EXE,
                                   "-j",
                                   test.jobs,
                                   "a-quick.grd"};
    for (int i = 0; i < 6; ++i) words.push_back("s" + std::to_string(i) + "slow.grd");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t tracer = 0;
    ASSERT_EQ(::posix_spawn(&tracer, STRACE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const pid_t batch = traced_program(tracer);
    ASSERT_GT(batch, 0);

    // Under way: the quick file in place, a slow one's temporary there.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline &&
           (!folder.exists("a-quASC.grd") || temporaries(batch).empty())) {
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(folder.exists("a-quASC.grd"));
    ASSERT_FALSE(temporaries(batch).empty());
    ASSERT_EQ(::kill(batch, test.signal), 0) << std::strerror(errno);
    int status = 0;
    ::waitpid(tracer, &status, 0);
    const std::string err = folder.read(".stderr");
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 128 + test.signal) << err;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(folder.read("a-quASC.grd"), quick);
    EXPECT_NE(err.find(std::string("grid2asc-batch: stopped by ") + test.signal_name + ": 1 converted, "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" stopped (their temporary files removed), "), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace grid2asc::testing
