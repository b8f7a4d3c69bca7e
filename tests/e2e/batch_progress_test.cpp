// grid2asc-batch's progress line: drawn in place on a terminal while a file
// converts, wiped at the end, and absent when standard error is a file or
// -q is given. The input is a named pipe the test fills itself, so the
// conversion is held at a known row for as long as the test needs.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "e2e/batch_run.h"
#include "e2e/pty_run.h"

namespace grid2asc::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto TIME_LIMIT = 20s;
constexpr std::size_t RECORD_LENGTH = 1848;
constexpr std::size_t ROWS_AT_FIRST = 3;

const std::vector<unsigned char> GRID = batch_grid("slow grid", 461, 10, 91);

// Fills the named pipe: the header and the first rows, then, once `go_on`
// is ready (or after a while), the rest.
//
// The program's open may take the pipe once and close it again before it
// opens it for reading, and this open can return in between: a write then
// finds no reader. With SIGPIPE blocked on this thread that write fails
// with EPIPE instead of ending the test, and is tried again until the
// program reads.
void feed_pipe(const std::string& pipe, std::shared_future<void> go_on) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + TIME_LIMIT;
  const auto put = [fd, deadline](const unsigned char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t written = ::write(fd, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && errno == EPIPE && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      if (written <= 0) return;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  };
  const std::size_t first = (1 + ROWS_AT_FIRST) * RECORD_LENGTH;
  put(GRID.data(), first);
  go_on.wait_for(TIME_LIMIT);
  put(GRID.data() + first, GRID.size() - first);
  ::close(fd);
}

class BatchProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkfifo((folder / "slow.grd").c_str(), 0600), 0) << "cannot make a named pipe";
  }
  std::string pipe() const { return (folder / "slow.grd").string(); }

  ScratchFolder folder{"grid2asc-batch-progress"};
};

// The program with standard error on a pseudo-terminal (raw: its bytes
// arrive unchanged) and standard output to a file.
class TerminalBatch : public PtyRun {
 public:
  TerminalBatch(const ScratchFolder& folder, const std::vector<std::string>& arguments)
      : PtyRun(program_words(GRID2ASC_BATCH_EXE, arguments), folder.path(),
               {.stdout_path = folder / ".stdout", .window = PtyWindow{100, 24}, .time_limit = TIME_LIMIT}) {}
};

TEST_F(BatchProgressTest, OnATerminalTheLineShowsTheRowsAndIsWipedAtTheEnd) {
  std::promise<void> go_on;
  std::thread feeder(feed_pipe, pipe(), go_on.get_future().share());
  TerminalBatch run(folder, {"slow.grd"});
  const bool shown = run.wait_for("slow.grd 3/10 rows");
  go_on.set_value();
  const int status = run.finish();
  feeder.join();
  EXPECT_TRUE(shown) << run.terminal();
  EXPECT_EQ(status, 0) << run.terminal();

  // Drawn in place: each drawing starts at the line's beginning, and none
  // is ended by a line feed or wider than the terminal.
  const std::string& text = run.terminal();
  const std::size_t summary = text.find("grid2asc-batch: 1 converted, 0 failed, ");
  ASSERT_NE(summary, std::string::npos) << text;
  std::string drawn = text.substr(0, summary);
  EXPECT_EQ(drawn.find('\n'), std::string::npos) << drawn;
  EXPECT_EQ(drawn.front(), '\r');
  for (std::size_t at = 0; at < drawn.size();) {
    const std::size_t next = std::min(drawn.find('\r', at + 1), drawn.size());
    EXPECT_LT(next - at - 1, 100U) << drawn.substr(at, next - at);
    at = next;
  }
  EXPECT_NE(drawn.find(" left"), std::string::npos) << drawn;
  // Wiped: blanks over the last drawing, back to the line's beginning.
  ASSERT_TRUE(drawn.ends_with('\r')) << drawn;
  drawn.pop_back();
  while (drawn.ends_with(' ')) drawn.pop_back();
  EXPECT_TRUE(drawn.ends_with('\r')) << text;

  EXPECT_EQ(folder.read("slowASCd"), grid2asc_reference(GRID, "slow.grd").output);
}

// --compare at -j 2, the slow file first: the progress line is the
// conversion's, the quick file's verdict waits on standard output for the
// slow one's, and the summary counts both once the line is wiped.
TEST_F(BatchProgressTest, ComparingShowsTheSameLineAndReportsInTheOrderGiven) {
  const std::vector<unsigned char> quick = batch_grid("quick grid", 461, 2, 92);
  folder.write("quick.grd", quick);
  std::filesystem::create_directories(folder / "trusted");
  folder.write("trusted/slowASCd", grid2asc_reference(GRID, "slow.grd").output);
  folder.write("trusted/quicASCrd", grid2asc_reference(quick, "quick.grd").output);

  std::promise<void> go_on;
  std::thread feeder(feed_pipe, pipe(), go_on.get_future().share());
  TerminalBatch run(folder, {"--compare", "trusted", "-j", "2", "slow.grd", "quick.grd"});
  const bool shown = run.wait_for("1/2 files  slow.grd 3/10 rows");
  run.drain_for(300ms);  // time for the quick file's verdict, were it not held back
  const std::string held = folder.read(".stdout");
  go_on.set_value();
  const int status = run.finish();
  feeder.join();
  EXPECT_TRUE(shown) << run.terminal();
  EXPECT_EQ(held, "");
  EXPECT_EQ(status, 0) << run.terminal();
  EXPECT_EQ(folder.read(".stdout"),
            "same       slow.grd: trusted/slowASCd\n"
            "same       quick.grd: trusted/quicASCrd\n");

  const std::string& text = run.terminal();
  const std::size_t summary = text.find("grid2asc-batch: 2 same, 0 different, 0 missing, 0 failed, ");
  ASSERT_NE(summary, std::string::npos) << text;
  std::string drawn = text.substr(0, summary);
  EXPECT_EQ(drawn.find('\n'), std::string::npos) << drawn;
  ASSERT_TRUE(drawn.ends_with('\r')) << drawn;
  drawn.pop_back();
  while (drawn.ends_with(' ')) drawn.pop_back();
  EXPECT_TRUE(drawn.ends_with('\r')) << text;
  EXPECT_FALSE(std::filesystem::exists(folder / "slowASCd"));
  EXPECT_FALSE(std::filesystem::exists(folder / "quicASCrd"));
}

TEST_F(BatchProgressTest, QuietOnATerminalShowsNothing) {
  std::promise<void> go_on;
  std::thread feeder(feed_pipe, pipe(), go_on.get_future().share());
  TerminalBatch run(folder, {"-q", "slow.grd"});
  run.drain_for(1s);  // several drawings' time, were there any
  go_on.set_value();
  EXPECT_EQ(run.finish(), 0);
  feeder.join();
  EXPECT_EQ(run.terminal(), "");
}

TEST_F(BatchProgressTest, WithStandardErrorAFileThereIsNoProgress) {
  std::promise<void> go_on;
  std::thread feeder(feed_pipe, pipe(), go_on.get_future().share());
  std::thread release([&go_on] {
    std::this_thread::sleep_for(1s);  // several drawings' time, were there any
    go_on.set_value();
  });
  const ProcessResult result = run_batch(folder, {"slow.grd"});
  release.join();
  feeder.join();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(result.err.starts_with("grid2asc-batch: 1 converted, 0 failed, ")) << result.err;
  EXPECT_EQ(result.err.find('\r'), std::string::npos) << result.err;
}

}  // namespace
}  // namespace grid2asc::testing
