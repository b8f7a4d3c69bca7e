// The open's permission cases with the real file system: the built grid2asc
// run in a scratch folder on files whose permission bits refuse writing.
// Root passes every permission check, so when the tests run as root the
// program is run as the unprivileged user "nobody" instead; where that
// cannot be done the tests say they were skipped, and why.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/scratch_run.h"
#include "e2e/user_folder.h"
#include "grid_writer.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

const TestGrid GRID{.ident_rest = " permission test grid", .label = "PERMS", .value = 2.5};

std::vector<unsigned char> grid_bytes() { return gridgen::make_grid_bytes(GRID.description(2, 1)); }

std::string converted(const std::string& output_name) {
  return GRID.header_lines(output_name, "   2   1   1") + "    2.500000    2.500000\r\n";
}

#define SKIP_WHEN_NOT_RUN(run, folder)                                                          \
  if ((run).not_started) {                                                                      \
    GTEST_SKIP() << ((folder).as_nobody() ? "running as root, and " : "") << *(run).not_started \
                 << ": root passes every permission check, so the case cannot be shown";        \
  }

TEST(Permissions, ReadOnlyInputIsReadAndConverted) {
  const UserProgram program;
  const UserFolder folder;
  const std::vector<unsigned char> grid = grid_bytes();
  const std::string grid_text(grid.begin(), grid.end());
  folder.write("KOLBANDE.94", grid_text, 0444);

  const ProcessResult run = folder.run(program.path(), "KOLBANDE.94\n");
  SKIP_WHEN_NOT_RUN(run, folder);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.folder().read("KOLBASCE.94"), converted("KOLBASCE.94"));
  EXPECT_EQ(folder.folder().read("KOLBANDE.94"), grid_text);
  EXPECT_EQ(folder.mode_of("KOLBANDE.94"), 0444U);
}

TEST(Permissions, ReadOnlyOutputThereIsRefused) {
  const UserProgram program;
  const UserFolder folder;
  const std::vector<unsigned char> grid = grid_bytes();
  folder.write("KOLBANDE.94", std::string(grid.begin(), grid.end()), 0644);
  folder.write("KOLBASCE.94", "older output\r\n", 0444);

  const ProcessResult run = folder.run(program.path(), "KOLBANDE.94\n");
  SKIP_WHEN_NOT_RUN(run, folder);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6414: OPEN(KOLBASCE.94)\r\n- access to file denied\r\n");
  EXPECT_EQ(folder.folder().read("KOLBASCE.94"), "older output\r\n");
  EXPECT_EQ(folder.mode_of("KOLBASCE.94"), 0444U);
}

TEST(Permissions, OutputInAFolderWithoutWriteAccessIsRefused) {
  const UserProgram program;
  const UserFolder folder;
  const std::vector<unsigned char> grid = grid_bytes();
  folder.make_directory("ro", 0755);
  folder.write("ro/KOLBANDE.94", std::string(grid.begin(), grid.end()), 0644);
  folder.set_mode("ro", 0555);

  // Characters 5 to 7 of "ro/KOLBANDE.94" are OLB: the output is ro/KASCANDE.94.
  const ProcessResult run = folder.run(program.path(), "ro/KOLBANDE.94\n");
  folder.set_mode("ro", 0755);
  SKIP_WHEN_NOT_RUN(run, folder);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6414: OPEN(ro/KASCANDE.94)\r\n- access to file denied\r\n");
  EXPECT_FALSE(folder.folder().exists("ro/KASCANDE.94"));
}

}  // namespace
}  // namespace grid2asc::testing
