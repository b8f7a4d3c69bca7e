// The built grid2asc under faults the outside world makes: process limits,
// FIFOs, a standard input left non-blocking, a printer descriptor that is
// not there. Each run must end by itself, with a complete output and exit 0
// or with one well-formed report; never killed by a signal, never hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "e2e/outside_run.h"
#include "grid_writer.h"
#include "support/console_texts.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

const TestGrid GRID{.ident_rest = " outside faults grid", .label = "OUTSIDE"};

// A grid whose output is many buffers long: 40 rows of 300 values.
std::vector<unsigned char> big_grid() { return gridgen::make_grid_bytes(GRID.description(300, 40)); }

const std::string NAME_TYPED = "KOLBANDE.94\n";
const std::string NORMAL_CONSOLE =
    PROMPT_1 + CRLF + PROMPT_2 + CRLF + INPUT_ECHO + CRLF + OUTPUT_ECHO + CRLF + END + CRLF + STOP + CRLF;

// Whole outputs are compared without printing them.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  std::size_t common = 0;
  while (common < got.size() && common < expected.size() && got[common] == expected[common]) ++common;
  return ::testing::AssertionFailure() << got.size() << " bytes where " << expected.size()
                                       << " were expected, the same for the first " << common;
}

// The output of an undisturbed run of the same grid.
std::string reference_output(const std::vector<unsigned char>& grid) {
  ScratchFolder folder;
  folder.write("KOLBANDE.94", grid);
  const OutsideResult run = run_outside(folder, GRID2ASC_EXE, NAME_TYPED);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return folder.read("KOLBASCE.94");
}

TEST(OutsideFaults, FileSizeLimitIsReportedAsAFailedWrite) {
  const std::vector<unsigned char> grid = big_grid();
  const std::string whole = reference_output(grid);
  constexpr rlim_t LIMIT = 8192;
  ASSERT_GT(whole.size(), 2 * LIMIT);

  ScratchFolder folder;
  folder.write("KOLBANDE.94", grid);
  const OutsideResult run = run_outside(folder, GRID2ASC_EXE, NAME_TYPED, {.file_size_limit = LIMIT});
  EXPECT_EQ(run.signal, 0) << "the size limit's signal ended the process";
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6421: WRITE(KOLBASCE.94)\r\n- write failed: File too large\r\n");
  EXPECT_TRUE(same_bytes(folder.read("KOLBASCE.94"), whole.substr(0, LIMIT)));
}

TEST(OutsideFaults, StandardInputLeftNonBlockingIsWaitedFor) {
  const std::vector<unsigned char> grid = big_grid();
  const std::string whole = reference_output(grid);

  ScratchFolder folder;
  folder.write("KOLBANDE.94", grid);
  // The name comes well after the program first reads.
  const OutsideResult run = run_outside(folder, GRID2ASC_EXE, NAME_TYPED,
                                        {.nonblocking_pipe_after = std::chrono::milliseconds(300)});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, NORMAL_CONSOLE);
  EXPECT_TRUE(same_bytes(folder.read("KOLBASCE.94"), whole));
}

// The input is a FIFO whose writer opens it the moment it has a reader and
// writes a whole grid, more than the FIFO holds. The program is the FIFO's
// only reader from its open on: were it opened for reading and writing
// first and then again for reading, a writer that came in between would
// find no reader for a moment and its write would fail (EPIPE).
TEST(OutsideFaults, FifoInputWhoseWriterComesAtOnceLosesNothing) {
  const std::vector<unsigned char> grid = big_grid();
  ScratchFolder from_file;
  from_file.write("KOLBANDE.94", grid);
  ASSERT_EQ(run_outside(from_file, GRID2ASC_EXE, NAME_TYPED).exit_status, 0);
  const std::string whole = from_file.read("KOLBASCE.94");

  for (int attempt = 0; attempt < 100; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "KOLBANDE.94").c_str(), 0644), 0);
    bool all_written = false;
    std::thread writer([&] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      int fd = -1;
      while (fd < 0 && std::chrono::steady_clock::now() < give_up) {
        fd = ::open((folder / "KOLBANDE.94").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      }
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, 0);
      const auto previous = ::signal(SIGPIPE, SIG_IGN);
      std::size_t done = 0;
      while (done < grid.size()) {
        const ssize_t put = ::write(fd, grid.data() + done, grid.size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
      }
      ::signal(SIGPIPE, previous);
      ::close(fd);
      all_written = done == grid.size();
    });
    const OutsideResult run =
        run_outside(folder, GRID2ASC_EXE, NAME_TYPED, {.time_limit = std::chrono::seconds(5)});
    writer.join();
    EXPECT_TRUE(all_written) << "the writer found no reader";
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(same_bytes(folder.read("KOLBASCE.94"), whole));
    if (::testing::Test::HasFailure()) break;
  }
}

// The input is a FIFO whose writer stops in the middle of a record: the run
// ends as for a file cut short there, with the lines of the rows before it.
// Were the FIFO opened for reading and writing, the program would be a
// writer of its own input and wait for ever.
TEST(OutsideFaults, FifoInputWhoseWriterStopsEarlyIsCutShort) {
  const std::vector<unsigned char> grid = big_grid();
  const std::string cut(grid.begin(), grid.begin() + 1848 * 12 + 900);

  ScratchFolder from_file;
  from_file.write("KOLBANDE.94", cut);
  const OutsideResult expected = run_outside(from_file, GRID2ASC_EXE, NAME_TYPED);
  ASSERT_EQ(expected.exit_status, 1);
  ASSERT_EQ(expected.err, "\r\nrun-time error F6501: READ(KOLBANDE.94)\r\n- end of file encountered\r\n");

  ScratchFolder folder;
  ASSERT_EQ(::mkfifo((folder / "KOLBANDE.94").c_str(), 0644), 0);
  // The writer: waits for the program to open the FIFO for reading, writes
  // the bytes and stops.
  std::thread writer([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int fd = -1;
    while (fd < 0 && std::chrono::steady_clock::now() < give_up) {
      fd = ::open((folder / "KOLBANDE.94").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    for (std::size_t done = 0; done < cut.size();) {
      const ssize_t put = ::write(fd, cut.data() + done, cut.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::signal(SIGPIPE, previous);
    ::close(fd);
  });
  const OutsideResult run =
      run_outside(folder, GRID2ASC_EXE, NAME_TYPED, {.time_limit = std::chrono::seconds(5)});
  writer.join();
  EXPECT_FALSE(run.timed_out) << "the run waited for a writer of its own";
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, expected.err);
  EXPECT_EQ(run.out, expected.out);
  EXPECT_TRUE(same_bytes(folder.read("KOLBASCE.94"), from_file.read("KOLBASCE.94")));
}

// An output name that is an existing FIFO: the file is there, and the open
// says so at once, without waiting for a reader of the FIFO.
TEST(OutsideFaults, FifoNamedLikeTheOutputExists) {
  ScratchFolder folder;
  folder.write("KOLBANDE.94", gridgen::make_grid_bytes(GRID.description(6, 2)));
  ASSERT_EQ(::mkfifo((folder / "KOLBASCE.94").c_str(), 0644), 0);
  const OutsideResult run =
      run_outside(folder, GRID2ASC_EXE, NAME_TYPED, {.time_limit = std::chrono::seconds(5)});
  EXPECT_FALSE(run.timed_out) << "the open waited on the FIFO";
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6415: OPEN(KOLBASCE.94)\r\n- file already exists\r\n");
}

// The output name PRN.ASC (typed PRN.x.y) is the printer, descriptor 4.
// Every record written there is the run's output: when the descriptor is
// not there, or the device is full, the run ends with its report, never
// with exit 0 and the grid lost.
TEST(OutsideFaults, PrinterOutputFailuresAreReported) {
  const std::vector<unsigned char> grid = gridgen::make_grid_bytes(GRID.description(6, 20));
  struct Case {
    const char* what;
    OutsideConditions conditions;
    std::string report;
  };
  const Case cases[] = {
      {"descriptor 4 closed",
       {.close_descriptor_4 = true},
       "\r\nrun-time error F6421: WRITE(PRN)\r\n- write failed: Bad file descriptor\r\n"},
      {"descriptor 4 on a full device",
       {.descriptor_4_path = "/dev/full"},
       "\r\nrun-time error F6422: WRITE(PRN)\r\n- no space left on device\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    folder.write("PRN.x.y", grid);
    const OutsideResult run = run_outside(folder, GRID2ASC_EXE, "PRN.x.y\n", c.conditions);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, c.report);
  }

  // With descriptor 4 on a file, the file gets the whole grid.
  ScratchFolder folder;
  folder.write("PRN.x.y", grid);
  const OutsideResult run =
      run_outside(folder, GRID2ASC_EXE, "PRN.x.y\n", {.descriptor_4_path = (folder / "printer").string()});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string printed = folder.read("printer");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 22) << printed;
}

// Below some address-space limit the program cannot even be loaded (exit
// 127, the loader's own message); above another it runs through. In between
// it must end with its own report: R6009 (exit 255) when no memory can be
// had at start-up, F6700 (exit 1) when an open finds none; never an abort.
TEST(OutsideFaults, AddressSpaceLimitEndsWithAReportNeverAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves its shadow memory at start: no such program runs under an "
                  "address-space limit";
#endif
  const std::vector<unsigned char> grid = gridgen::make_grid_bytes(GRID.description(6, 2));
  const std::string whole = reference_output(grid);
  ScratchFolder folder;
  folder.write("KOLBANDE.94", grid);
  const auto run_under = [&](rlim_t limit) {
    ::unlink((folder / "KOLBASCE.94").c_str());
    return run_outside(folder, GRID2ASC_EXE, NAME_TYPED, {.address_space_limit = limit});
  };

  // The lowest limit, in steps of 64 KiB, under which the run goes through.
  constexpr rlim_t STEP = 64 * 1024;
  rlim_t low = 0;
  rlim_t high = 1024 * STEP;  // 64 MiB
  ASSERT_EQ(run_under(high).exit_status, 0) << "the program does not run even with 64 MiB";
  while (high - low > STEP) {
    const rlim_t middle = (low + high) / 2 / 4096 * 4096;
    (run_under(middle).exit_status == 0 ? high : low) = middle;
  }

  // Every limit below it, page by page, down to where the loader gives up.
  int reports = 0;
  for (rlim_t limit = high; limit + 64 * STEP > high && limit > 4096; limit -= 4096) {
    SCOPED_TRACE("address-space limit " + std::to_string(limit));
    const OutsideResult run = run_under(limit);
    ASSERT_EQ(run.signal, 0) << run.err;
    ASSERT_FALSE(run.timed_out);
    if (run.exit_status == 127) break;  // not loaded: the system's message, not ours
    if (run.exit_status == 0) {
      EXPECT_TRUE(same_bytes(folder.read("KOLBASCE.94"), whole));
    } else if (run.exit_status == 255) {
      EXPECT_EQ(run.err, "\r\nrun-time error R6009\r\n- not enough space for environment\r\n");
      ++reports;
    } else {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_NE(run.err.find("run-time error F6700"), std::string::npos) << run.err;
      ++reports;
    }
  }
  if (reports == 0) GTEST_SKIP() << "no limit on this machine lets the program load but not start";
}

}  // namespace
}  // namespace grid2asc::testing
