// The built grid2asc with standard output a pipe whose reading end is
// closed: every console write fails, and the process still ends by its exit
// status, never by SIGPIPE.
#include <gtest/gtest.h>

#include <string>

#include "e2e/scratch_run.h"
#include "grid_writer.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

const TestGrid GRID{.ident_rest = " closed pipe grid", .label = "PIPE", .value = 2.5};

// Runs grid2asc in `folder` with standard input from a file holding
// `typed`, standard output the writing end of a pipe nobody reads, and
// standard error to a file. The child starts with SIGPIPE at its default
// action, which would end it at the first write.
ProcessResult run_into_closed_pipe(const ScratchFolder& folder, const std::string& typed) {
  return run_in(folder, GRID2ASC_EXE, typed, RunOptions{.stdout_closed_pipe = true});
}

TEST(ConsoleClosedPipe, TheRunGoesOnAndEndsByItsExitStatus) {
  ScratchFolder folder;
  folder.write("KOLBANDE.94", gridgen::make_grid_bytes(GRID.description(7, 3)));
  const ProcessResult run = run_into_closed_pipe(folder, "KOLBANDE.94\n");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 0);
  // The failed console writes are lost without a report.
  EXPECT_EQ(run.err, "");
  const std::string value_field = "    2.500000";
  std::string row = value_field + value_field + value_field + value_field + value_field + value_field +
                    "\r\n" + value_field + "\r\n";
  EXPECT_EQ(folder.read("KOLBASCE.94").size(), 140 + 3 * row.size());
}

TEST(ConsoleClosedPipe, AFailingRunStillReportsAndEndsByItsExitStatus) {
  ScratchFolder folder;
  const ProcessResult run = run_into_closed_pipe(folder, "MISSING.94\n");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6416: OPEN(MISSING.94)\r\n- file not found\r\n");
}

}  // namespace
}  // namespace grid2asc::testing
