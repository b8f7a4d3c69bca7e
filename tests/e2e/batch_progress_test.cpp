// grid2asc-batch's progress line: drawn in place on a terminal while a file
// converts, wiped at the end, and absent when standard error is a file or
// -q is given. The program runs under strace, which holds its 7th read and
// every 1000th after it for a while: a grid of a few megabytes then takes
// seconds to convert, in few large reads or in many small ones.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/batch_run.h"
#include "e2e/pty_run.h"

namespace grid2asc::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto TIME_LIMIT = 60s;
constexpr std::int32_t SLOW_ROWS = 2500;
constexpr const char* STRACE = "/usr/bin/strace";

const std::vector<unsigned char>& slow_grid() {
  static const std::vector<unsigned char> grid = batch_grid("slow grid", 461, SLOW_ROWS, 91);
  return grid;
}

// The program's words under strace, the 7th read and every 1000th after it held for 1.5 s.
std::vector<std::string> slowed(const std::vector<std::string>& words) {
  std::vector<std::string> all{STRACE, "-f",
                               "-o",   "/dev/null",
                               "-e",   "trace=read,pread64,readv,preadv",
                               "-e",   "inject=read,pread64,readv,preadv:delay_exit=1500000:when=7+1000"};
  all.insert(all.end(), words.begin(), words.end());
  return all;
}

class BatchProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = strace_refusal(); !why.empty()) {
      GTEST_SKIP() << why << ": the conversion cannot be slowed";
    }
    folder.write("slow.grd", slow_grid());
  }

  ScratchFolder folder{"grid2asc-batch-progress"};
};

// The program with standard error on a pseudo-terminal (raw: its bytes
// arrive unchanged) and standard output to a file.
class TerminalBatch : public PtyRun {
 public:
  TerminalBatch(const ScratchFolder& folder, const std::vector<std::string>& arguments)
      : PtyRun(slowed(program_words(GRID2ASC_BATCH_EXE, arguments)), folder.path(),
               {.stdout_path = folder / ".stdout", .window = PtyWindow{100, 24}, .time_limit = TIME_LIMIT}) {}
};

TEST_F(BatchProgressTest, OnATerminalTheLineShowsTheRowsAndIsWipedAtTheEnd) {
  // One thread: the conversion's reads are then those of the first thread,
  // which strace counts for the delay with the loader's.
  TerminalBatch run(folder, {"-j", "1", "slow.grd"});
  const bool shown = run.wait_for("/" + std::to_string(SLOW_ROWS) + " rows");
  const int status = run.finish();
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

  EXPECT_EQ(folder.read("slowASCd"), grid2asc_reference(slow_grid(), "slow.grd").output);
}

// --compare at -j 2, the slow file first: the progress line is the
// conversion's, the quick file's verdict waits on standard output for the
// slow one's, and the summary counts both once the line is wiped.
TEST_F(BatchProgressTest, ComparingShowsTheSameLineAndReportsInTheOrderGiven) {
  const std::vector<unsigned char> quick = batch_grid("quick grid", 461, 2, 92);
  folder.write("quick.grd", quick);
  std::filesystem::create_directories(folder / "trusted");
  folder.write("trusted/slowASCd", grid2asc_reference(slow_grid(), "slow.grd").output);
  folder.write("trusted/quicASCrd", grid2asc_reference(quick, "quick.grd").output);

  TerminalBatch run(folder, {"--compare", "trusted", "-j", "2", "slow.grd", "quick.grd"});
  // The quick file done, the slow one under way.
  const bool shown = run.wait_for("1/2 files  slow.grd ");
  const std::string held = folder.read(".stdout");
  const int status = run.finish();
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

// --report - with standard output and error on one terminal: the progress
// line is wiped before each report line, which then starts the terminal's
// line and is written whole, and is drawn again after it.
TEST_F(BatchProgressTest, AReportOnTheTerminalIsNotGluedToTheProgressLine) {
  folder.write("quick.grd", batch_grid("quick grid", 461, 2, 93));
  PtyRun run(slowed(program_words(GRID2ASC_BATCH_EXE, {"-j", "1", "--report", "-", "slow.grd", "quick.grd"})),
             folder.path(), {.window = PtyWindow{100, 24}, .time_limit = TIME_LIMIT});
  const bool shown = run.wait_for("/" + std::to_string(SLOW_ROWS) + " rows");
  const int status = run.finish();
  EXPECT_TRUE(shown) << run.terminal();
  EXPECT_EQ(status, 0) << run.terminal();

  const std::string& text = run.terminal();
  std::size_t lines = 0;
  for (std::size_t at = text.find("{\"type\":"); at != std::string::npos; at = text.find("{\"type\":", at + 1)) {
    ++lines;
    EXPECT_TRUE(at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n') << text.substr(at > 40 ? at - 40 : 0, 80);
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << text.substr(at);
    EXPECT_EQ(text.find('\r', at), text.find('\r', end)) << "a report line broken: " << text.substr(at, end - at);
  }
  EXPECT_EQ(lines, 3U) << text;  // two files and the summary
  // The slow file's line came while the progress line was shown, and the
  // progress line was drawn again after it, before the quick file's.
  const std::size_t slow_line = text.find("{\"type\":\"file\",\"input\":\"slow.grd\"");
  const std::size_t quick_line = text.find("{\"type\":\"file\",\"input\":\"quick.grd\"");
  ASSERT_NE(slow_line, std::string::npos) << text;
  ASSERT_NE(quick_line, std::string::npos) << text;
  EXPECT_NE(text.substr(slow_line, quick_line - slow_line).find(" files "), std::string::npos)
      << text.substr(slow_line, quick_line - slow_line);
}

TEST_F(BatchProgressTest, QuietOnATerminalShowsNothing) {
  TerminalBatch run(folder, {"-q", "slow.grd"});
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.terminal(), "");
}

TEST_F(BatchProgressTest, WithStandardErrorAFileThereIsNoProgress) {
  const ProcessResult result = run_batch(folder, {"slow.grd"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(result.err.starts_with("grid2asc-batch: 1 converted, 0 failed, ")) << result.err;
  EXPECT_EQ(result.err.find('\r'), std::string::npos) << result.err;
}

}  // namespace
}  // namespace grid2asc::testing
