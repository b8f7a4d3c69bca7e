// The built grid2asc converting real files, run as a user runs it.
#include <gtest/gtest.h>

#include "e2e/scratch_run.h"
#include "grid_writer.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

gridgen::GridDescription small_grid() {
  const TestGrid grid{
      .ident_rest = " end-to-end grid", .label = "E2E", .header_reals = {1.0F, 2.0F, 0.5F, -0.5F, 10.0F}};
  gridgen::GridDescription d = grid.description(7, 2);
  d.pattern.kind = gridgen::PatternKind::ramp;
  d.pattern.base = 0.5;
  d.pattern.col_step = 0.25;
  d.pattern.row_step = -3.0;
  return d;
}

TEST(EndToEnd, ConvertsWithInputFromAFile) {
  ScratchFolder folder;
  folder.write("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
  const ProcessResult run = run_in(folder, GRID2ASC_EXE, {}, "KOLBANDE.94\n");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string blanks29(29, ' ');
  EXPECT_EQ(run.out,
            "Enter UNFORMATTED (binary) input grid file name: \r\n"
            "[options: KOLBANDE.94, KOLBANDC.94, KOLBANDW.94]\r\n"
            "Opened UNFORMATTED (input) file - KOLBANDE.94" +
                blanks29 +
                "\r\n"
                "Opened ASCII (output) file - KOLBASCE.94" +
                blanks29 +
                "\r\n"
                "Normal end -stop\r\n"
                "Stop - Program terminated.\r\n"
                "\r\n");
  EXPECT_EQ(folder.read("KOLBASCE.94"),
            "KOLBASCE.94 end-to-end grid                             E2E     \r\n"
            "   7   2   1     1.00000     2.00000      .50000     -.50000    10.00000\r\n"
            "     .500000     .750000    1.000000    1.250000    1.500000    1.750000\r\n"
            "    2.000000\r\n"
            "   -2.500000   -2.250000   -2.000000   -1.750000   -1.500000   -1.250000\r\n"
            "   -1.000000\r\n");
}

TEST(EndToEnd, SecondRunFailsAtTheOutputOpen) {
  ScratchFolder folder;
  folder.write("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
  ASSERT_EQ(run_in(folder, GRID2ASC_EXE, {}, "KOLBANDE.94\n").exit_status, 0);
  const std::string first = folder.read("KOLBASCE.94");
  const ProcessResult again = run_in(folder, GRID2ASC_EXE, {}, "KOLBANDE.94\n");
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_EQ(again.err, "\r\nrun-time error F6415: OPEN(KOLBASCE.94)\r\n- file already exists\r\n");
  EXPECT_EQ(folder.read("KOLBASCE.94"), first);
}

TEST(EndToEnd, BlankNameTakesTheCommandLineArgument) {
  ScratchFolder folder;
  folder.write("my grid.94", gridgen::make_grid_bytes(small_grid()));
  const ProcessResult run = run_in(folder, GRID2ASC_EXE, {"my grid.94"}, "\n");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // The output name comes from the blank typed field: four blanks and ASC.
  EXPECT_TRUE(folder.exists("ASC"));
}

}  // namespace
}  // namespace grid2asc::testing
