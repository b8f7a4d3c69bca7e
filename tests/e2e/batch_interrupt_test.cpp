// grid2asc-batch under real signals and real limits, the built program on
// real files: signals that come together are one interrupt (a closed
// terminal, the end of a login, a key pressed twice), a second interrupt
// ends the run at once and still leaves no temporary and a report with its
// summary, and a run that may make no thread, or has little address space,
// goes on without aborting, interrupts and all.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/batch_run.h"
#include "e2e/user_folder.h"
#include "support/user_nobody.h"

namespace grid2asc::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* STRACE = "/usr/bin/strace";
constexpr int SLOW_FILES = 8;

// How a run is started: held by strace (each write made to last
// `write_delay_us`), as user nobody, under limits.
struct Start {
  bool held = true;
  long write_delay_us = 300000;
  bool delay_before = false;  // the delay before the write is made, not after
  bool as_nobody = false;
  std::optional<rlim_t> address_space;  // RLIMIT_AS, bytes
  std::optional<rlim_t> processes;      // RLIMIT_NPROC, of the program alone (prlimit)
};

class BatchInterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is the runs' own: user nobody writes there too.
    fs::permissions(folder.path(), fs::perms::all);
    quick = add_grid("a-quick.grd", 1, 3);
    // Slow: rows for two blocks of the batch's, so three held writes (two
    // blocks, then the close) where the quick file has one.
    for (int i = 0; i < SLOW_FILES; ++i) {
      folder.write(slow_name(i), batch_grid("grid slow", 7, SLOW_ROWS, 10 + static_cast<std::uint64_t>(i)));
    }
  }

  static constexpr std::int32_t SLOW_ROWS = 7000;
  static std::string slow_name(int i) { return "s" + std::to_string(i) + "slow.grd"; }

  std::string add_grid(const std::string& path, std::int32_t rows, std::uint64_t seed) {
    return add_reference(path, rows, seed).output;
  }
  ReferenceRun add_reference(const std::string& path, std::int32_t rows, std::uint64_t seed,
                             std::int32_t cols = 7) {
    const std::vector<unsigned char> bytes = batch_grid("grid " + path, cols, rows, seed);
    folder.write(path, bytes);
    return grid2asc_reference(bytes, path);
  }

  std::vector<std::string> words(const Start& start, const std::vector<std::string>& arguments) const {
    std::vector<std::string> all;
    if (start.held) {
      all = {STRACE, "-DDD", "-f", "-o", "/dev/null", "-e", "trace=write,pwrite64,writev", "-e",
             std::string("inject=write,pwrite64,writev:") + (start.delay_before ? "delay_enter=" : "delay_exit=") +
                 std::to_string(start.write_delay_us),
             "-e",
             "signal=none"};
    }
    if (start.processes) {
      all.insert(all.end(), {"/usr/bin/prlimit", "--nproc=" + std::to_string(*start.processes), "--"});
    }
    all.emplace_back(start.as_nobody ? nobody_program().path() : std::string(GRID2ASC_BATCH_EXE));
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }

  // The program as nobody may run it: the build tree may lie in a folder
  // that only its owner may enter.
  const UserProgram& nobody_program() const {
    if (!nobody_program_) nobody_program_.emplace(GRID2ASC_BATCH_EXE);
    return *nobody_program_;
  }
  mutable std::optional<UserProgram> nobody_program_;

  // The whole list: the quick file first, then the slow ones.
  std::vector<std::string> inputs(std::vector<std::string> options) const {
    options.emplace_back("a-quick.grd");
    for (int i = 0; i < SLOW_FILES; ++i) options.push_back(slow_name(i));
    return options;
  }

  // Starts the run in the folder, standard error to .stderr; with strace
  // holding it, the process started is the program itself (strace -D).
  pid_t start_run(const Start& start, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = words(start, arguments);
    std::vector<char*> argv;
    for (std::string& word : all) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string cwd = folder.path().string();
    const std::string err_path = (folder / ".stderr").string();
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(cwd.c_str()) != 0) _exit(122);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int in = ::open("/dev/null", O_RDONLY);
      if (err < 0 || in < 0 || ::dup2(err, 2) < 0 || ::dup2(in, 0) < 0) _exit(123);
      if (start.address_space) {
        const rlimit limit{*start.address_space, *start.address_space};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(124);
      }
      if (start.as_nobody && !become_nobody()) _exit(125);
      ::execv(argv[0], argv.data());
      _exit(127);
    }
    return child;
  }

  // The named temporaries in the folder, and the unnamed files open there
  // (those of a run under way; none once it has ended).
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const std::uintmax_t size : unnamed_file_sizes(folder.path()))
      found.push_back("an unnamed file of " + std::to_string(size) + " bytes");
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      if (entry.path().filename().string().starts_with(".grid2asc-batch-")) {
        found.push_back(entry.path().filename().string());
      }
    }
    return found;
  }

  // Waits until the quick file is in place and a slow one's temporary is
  // there: the run is under way.
  ::testing::AssertionResult under_way() const {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && (!folder.exists("a-quASC.grd") || temporaries().empty())) {
      std::this_thread::sleep_for(2ms);
    }
    if (folder.exists("a-quASC.grd") && !temporaries().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the run did not get under way: " << folder.read(".stderr");
  }

  struct Ended {
    bool exited = false;
    int status = -1;
    std::string err;
  };
  Ended wait_for(pid_t child) const {
    int status = 0;
    ::waitpid(child, &status, 0);
    return Ended{WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status),
                 folder.read(".stderr")};
  }

  // The report's last line.
  std::string report_summary() const {
    const std::string report = folder.read("r.jsonl");
    const std::size_t end = report.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    const std::size_t begin = report.rfind('\n', end);
    return report.substr(begin == std::string::npos ? 0 : begin + 1, end + 1 - (begin == std::string::npos ? 0 : begin + 1));
  }

  ScratchFolder folder{"grid2asc-batch-interrupt"};
  std::string quick;
};

// Two signals close together are one interrupt, taken as the first: the
// terminal's two SIGHUPs, the end of a login's SIGTERM and SIGHUP, a key
// pressed twice within a second. The run cleans up as for one: every
// temporary removed, the line saying what was done, the report's summary.
TEST_F(BatchInterruptTest, SignalsThatComeTogetherAreOneInterrupt) {
  if (const std::string why = strace_refusal(); !why.empty()) {
    GTEST_SKIP() << why << ": the run cannot be held at a known point";
  }
  struct Case {
    const char* name;
    int first;
    int second;
    std::chrono::microseconds apart;
  };
  // Two signals that are both pending when the run takes them are taken in
  // the system's order (SIGHUP before SIGTERM): either may be the one named.
  const Case cases[] = {
      {"closed_terminal_two_sighups", SIGHUP, SIGHUP, 100us},
      {"end_of_login_sigterm_then_sighup", SIGTERM, SIGHUP, 0us},
      {"ctrl_c_twice_quickly", SIGINT, SIGINT, 300ms},
  };
  const std::map<int, std::string> names{{SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    for (const auto& [name, bytes] : folder_files(folder)) {
      if (name.find("ASC") != std::string::npos || name == "r.jsonl") fs::remove(folder / name);
    }
    const pid_t batch = start_run(Start{}, inputs({"-j", "4", "--report", "r.jsonl"}));
    ASSERT_TRUE(under_way());
    ASSERT_EQ(::kill(batch, test.first), 0) << std::strerror(errno);
    std::this_thread::sleep_for(test.apart);
    ASSERT_EQ(::kill(batch, test.second), 0) << std::strerror(errno);
    const Ended ended = wait_for(batch);
    ASSERT_TRUE(ended.exited) << ended.err;
    ASSERT_TRUE(ended.status == 128 + test.first || ended.status == 128 + test.second) << ended.err;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(folder.read("a-quASC.grd"), quick);
    EXPECT_NE(ended.err.find("grid2asc-batch: stopped by " + names.at(ended.status - 128) + ": 1 converted, "),
              std::string::npos)
        << ended.err;
    const std::string summary = report_summary();
    EXPECT_NE(summary.find("\"type\":\"summary\""), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"interrupted\":true,\"exit_status\":" + std::to_string(ended.status)),
              std::string::npos)
        << summary;
  }
}

// The stop says what was not done, so that a user knows what a resume
// converts: the first inputs stopped and the first not started, named.
TEST_F(BatchInterruptTest, TheStopNamesWhatWasStoppedAndNotStarted) {
  if (const std::string why = strace_refusal(); !why.empty()) {
    GTEST_SKIP() << why << ": the run cannot be held at a known point";
  }
  const pid_t batch = start_run(Start{}, inputs({"-j", "1"}));
  ASSERT_TRUE(under_way());
  ASSERT_EQ(::kill(batch, SIGINT), 0) << std::strerror(errno);
  const Ended ended = wait_for(batch);
  ASSERT_TRUE(ended.exited) << ended.err;
  EXPECT_EQ(ended.status, 128 + SIGINT) << ended.err;
  EXPECT_EQ(ended.err,
            "grid2asc-batch: stopped by SIGINT: 1 converted, 0 failed, 1 stopped (their temporary files "
            "removed), 7 not started; " +
                std::to_string(quick.size()) +
                " bytes written\n"
                "grid2asc-batch: stopped:\n"
                "  s0slow.grd\n"
                "grid2asc-batch: not started:\n"
                "  s1slow.grd\n"
                "  s2slow.grd\n"
                "  s3slow.grd\n"
                "  s4slow.grd\n"
                "  s5slow.grd\n"
                "  ... and 2 more\n");
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A terminal closed under a run started from a shell: the session's leader
// (standing for the shell) is sent SIGHUP by the system, sends its own to
// the run and ends, and the system sends the run another as its leader
// goes. One interrupt: the run cleans up and its report has its summary.
TEST_F(BatchInterruptTest, AClosedTerminalIsOneInterrupt) {
  if (const std::string why = strace_refusal(); !why.empty()) {
    GTEST_SKIP() << why << ": the run cannot be held at a known point";
  }
  std::vector<std::string> all = words(Start{}, inputs({"-j", "4", "--report", "r.jsonl"}));
  std::vector<char*> argv;
  for (std::string& word : all) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string cwd = folder.path().string();
  const std::string err_path = (folder / ".stderr").string();
  int master = -1;
  const pid_t leader = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    static pid_t run = 0;
    if (::chdir(cwd.c_str()) != 0) _exit(122);
    run = ::fork();
    if (run == 0) {
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (err < 0 || ::dup2(err, 2) < 0) _exit(123);
      ::execv(argv[0], argv.data());
      _exit(127);
    }
    // As a shell does: the hang-up passed on to its job, and then the end.
    struct sigaction action {};
    action.sa_handler = [](int) {
      ::kill(run, SIGHUP);
      _exit(0);
    };
    ::sigaction(SIGHUP, &action, nullptr);
    for (;;) ::pause();
  }
  ASSERT_TRUE(under_way());
  // The run's process is the leader's child: found by its parent.
  pid_t batch = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid_text, command, state;
    pid_t parent = 0;
    if (stat >> pid_text >> command >> state >> parent && parent == leader) batch = std::stoi(pid_text);
  }
  ASSERT_GT(batch, 0);
  ::close(master);
  int status = 0;
  ::waitpid(leader, &status, 0);
  // The run is no child of this process: waited for by its folder.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline && ::kill(batch, 0) == 0) std::this_thread::sleep_for(5ms);
  ASSERT_NE(::kill(batch, 0), 0) << "the run did not end";
  const std::string err = folder.read(".stderr");
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_NE(err.find("grid2asc-batch: stopped by SIGHUP: 1 converted, "), std::string::npos) << err;
  const std::string summary = report_summary();
  EXPECT_NE(summary.find("\"interrupted\":true,\"exit_status\":129"), std::string::npos) << summary;
}

// An interrupt more than a second after the first, while the run is still
// cleaning up (each write held for 1.5 s), is a second one: the run ends at
// once, with the first one's status, yet its temporaries are gone and the
// report has its summary.
TEST_F(BatchInterruptTest, ASecondInterruptEndsAtOnceAndLeavesNoTemporary) {
  if (const std::string why = strace_refusal(); !why.empty()) {
    GTEST_SKIP() << why << ": the run cannot be held at a known point";
  }
  Start start;
  start.write_delay_us = 1500000;
  start.delay_before = true;
  const pid_t batch = start_run(start, inputs({"-j", "4", "--report", "r.jsonl"}));
  ASSERT_TRUE(under_way());
  // The quick file's line written (its write is over once its bytes are
  // there): no line holds the report when the second interrupt comes.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline && folder.read("r.jsonl").find('\n') == std::string::npos) {
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_EQ(::kill(batch, SIGTERM), 0) << std::strerror(errno);
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(::kill(batch, SIGINT), 0) << std::strerror(errno);
  const Ended ended = wait_for(batch);
  ASSERT_TRUE(ended.exited) << ended.err;
  EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.err;
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_EQ(folder.read("a-quASC.grd"), quick);
  const std::string summary = report_summary();
  EXPECT_NE(summary.find("\"type\":\"summary\""), std::string::npos) << summary;
  EXPECT_NE(summary.find("\"interrupted\":true,\"exit_status\":143"), std::string::npos) << summary;
}

// A second interrupt whose last words cannot be written (the report a pipe
// that nobody empties) still ends the process within a few seconds, with
// the first one's status and no temporary left.
TEST_F(BatchInterruptTest, ASecondInterruptEndsEvenWhenTheReportHangs) {
  if (const std::string why = strace_refusal(); !why.empty()) {
    GTEST_SKIP() << why << ": the run cannot be held at a known point";
  }
  const fs::path fifo = folder / "r.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0) << std::strerror(errno);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0) << std::strerror(errno);
  const pid_t batch = start_run(Start{}, inputs({"-j", "4", "--report", "r.fifo"}));
  ASSERT_TRUE(under_way());
  // The quick file's line taken; then the pipe is filled, so that the
  // next line written to it waits for ever.
  std::string lines;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline && lines.find('\n') == std::string::npos) {
    char chunk[4096];
    const ssize_t got = ::read(reader, chunk, sizeof chunk);
    if (got > 0) lines.append(chunk, static_cast<std::size_t>(got));
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_NE(lines.find("a-quick.grd"), std::string::npos) << lines;
  const std::string junk(4096, 'x');
  while (::write(filler, junk.data(), junk.size()) > 0) {
  }
  ASSERT_EQ(::kill(batch, SIGTERM), 0) << std::strerror(errno);
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(::kill(batch, SIGINT), 0) << std::strerror(errno);
  const auto second = std::chrono::steady_clock::now();
  int status = 0;
  while (::waitpid(batch, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - second < 10s) {
    std::this_thread::sleep_for(5ms);
  }
  const auto took = std::chrono::steady_clock::now() - second;
  if (took >= 10s) {
    ::kill(batch, SIGKILL);
    ::waitpid(batch, &status, 0);
  }
  ::close(reader);
  ::close(filler);
  EXPECT_LT(took, 5s) << "the process did not end";
  ASSERT_TRUE(WIFEXITED(status)) << folder.read(".stderr");
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << folder.read(".stderr");
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// Runs that may make no thread (a process limit of one, as user nobody:
// root is above it) or have little address space for threads' stacks:
// never an abort. Without threads every file is converted as it would be
// with them, and an interrupt still stops the run cleanly; with too little
// memory a file fails, named, as any file does for want of memory.
TEST_F(BatchInterruptTest, NoThreadToStartIsNoAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer build: its runtime needs a thread of its own and far more address space";
#endif
  if (UNDER_EMULATOR) GTEST_SKIP() << "under an emulator: the limits would be the emulator's, not the program's";
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no other user to run as, under a process limit of one";
  // One large enough to be written by a thread of its own (300 rows of
  // 461 values: beyond the writer thread's 131072).
  const ReferenceRun large = add_reference("large.grd", 300, 77, 461);
  const std::vector<std::string> listed{"-j", "4", "--report", "r.jsonl", "a-quick.grd", "large.grd"};
  {
    SCOPED_TRACE("no thread at all");
    Start start;
    start.held = false;
    start.as_nobody = true;
    start.processes = 1;
    const Ended ended = wait_for(start_run(start, listed));
    ASSERT_TRUE(ended.exited) << ended.err;
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(folder.read("a-quASC.grd"), quick);
    EXPECT_EQ(folder.read(large.output_name), large.output);
    EXPECT_NE(report_summary().find("\"converted\":2,\"failed\":0"), std::string::npos) << report_summary();
  }
  // Below about 6.6 MB the C++ runtime itself cannot start (no room even
  // for the exception that tells of the memory); the limits are kept clear
  // of that edge, which moves with the program's size.
  for (const rlim_t bytes : {rlim_t{7'000'000}, rlim_t{8'000'000}, rlim_t{10'000'000}, rlim_t{12'000'000}}) {
    SCOPED_TRACE("address space of " + std::to_string(bytes) + " bytes");
    fs::remove(folder / "a-quASC.grd");
    fs::remove(folder / large.output_name);
    fs::remove(folder / "r.jsonl");
    Start start;
    start.held = false;
    start.address_space = bytes;
    const Ended ended = wait_for(start_run(start, listed));
    ASSERT_TRUE(ended.exited) << "status " << ended.status << ": " << ended.err;
    EXPECT_EQ(ended.err.find("terminate called"), std::string::npos) << ended.err;
    // Each file converted, or failed for want of memory, named.
    const std::map<std::string, std::pair<std::string, std::string>> files{
        {"a-quick.grd", {"a-quASC.grd", quick}}, {"large.grd", {large.output_name, large.output}}};
    for (const auto& [input, output] : files) {
      if (folder.exists(output.first)) {
        EXPECT_EQ(folder.read(output.first), output.second) << output.first;
      } else {
        EXPECT_TRUE(ended.err.find(input + ": run-time error F6700") != std::string::npos ||
                    ended.err.find(input + ": not enough memory to convert it") != std::string::npos)
            << ended.err;
      }
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

TEST_F(BatchInterruptTest, AnInterruptWithoutAWatchingThreadStillCleansUp) {
  if (const std::string why = strace_refusal(); !why.empty()) {
    GTEST_SKIP() << why << ": the run cannot be held at a known point";
  }
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no other user to run as, under a process limit of one";
  Start start;
  start.as_nobody = true;
  start.processes = 1;
  const pid_t batch = start_run(start, inputs({"-j", "4", "--report", "r.jsonl"}));
  ASSERT_TRUE(under_way());
  ASSERT_EQ(::kill(batch, SIGINT), 0) << std::strerror(errno);
  const Ended ended = wait_for(batch);
  ASSERT_TRUE(ended.exited) << ended.err;
  EXPECT_EQ(ended.status, 128 + SIGINT) << ended.err;
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_NE(ended.err.find("grid2asc-batch: stopped by SIGINT: 1 converted, "), std::string::npos) << ended.err;
  EXPECT_NE(report_summary().find("\"interrupted\":true,\"exit_status\":130"), std::string::npos)
      << report_summary();
}

}  // namespace
}  // namespace grid2asc::testing
