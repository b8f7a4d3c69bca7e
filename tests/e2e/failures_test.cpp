// The built grid2asc failing as it fails for a user: real files in a scratch
// folder, standard input from a file, standard output and error captured.
// Each case checks the whole report, the exit status, the console and what
// is left in the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/scratch_run.h"
#include "e2e/small_device.h"
#include "grid_writer.h"
#include "support/console_texts.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

// Both prompt records; with standard input from a file the second one's
// line end comes only in front of the next record.
const std::string PROMPT = PROMPT_1 + CRLF + PROMPT_2;

// The echo of an open, with the line end of the record before it.
std::string echo_in(const std::string& name) { return CRLF + input_echo(name); }
std::string echo_out(const std::string& name) { return CRLF + output_echo(name); }

const TestGrid GRID{.ident_rest = " end-to-end failure grid",
                    .label = "E2EFAIL",
                    .header_reals = {1.0F, 2.0F, 0.5F, -0.5F, 10.0F},
                    .header_real_fields = "     1.00000     2.00000      .50000     -.50000    10.00000"};

gridgen::GridDescription grid(std::int32_t col_count, std::int32_t row_count) {
  return GRID.description(col_count, row_count);
}

TEST(FailureEndToEnd, InputMissing) {
  ScratchFolder folder;
  const ProcessResult run = run_in(folder, GRID2ASC_EXE, {}, "KOLBANDE.94\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6416: OPEN(KOLBANDE.94)\r\n- file not found\r\n");
  EXPECT_EQ(run.out, PROMPT + "\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(FailureEndToEnd, OutputAlreadyThereIsLeftUnchanged) {
  ScratchFolder folder;
  folder.write("KOLBANDE.94", gridgen::make_grid_bytes(grid(6, 1)));
  folder.write("KOLBASCE.94", std::string("an older output\r\n"));
  const ProcessResult run = run_in(folder, GRID2ASC_EXE, {}, "KOLBANDE.94\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6415: OPEN(KOLBASCE.94)\r\n- file already exists\r\n");
  EXPECT_EQ(run.out, PROMPT + echo_in("KOLBANDE.94") + "\r\n");
  EXPECT_EQ(folder.read("KOLBASCE.94"), "an older output\r\n");
}

TEST(FailureEndToEnd, EmptyInputLeavesAnEmptyOutput) {
  ScratchFolder folder;
  folder.write("KOLBANDE.94", std::string());
  const ProcessResult run = run_in(folder, GRID2ASC_EXE, {}, "KOLBANDE.94\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6501: READ(KOLBANDE.94)\r\n- end of file encountered\r\n");
  EXPECT_EQ(run.out, PROMPT + echo_in("KOLBANDE.94") + echo_out("KOLBASCE.94") + "\r\n");
  ASSERT_TRUE(folder.exists("KOLBASCE.94"));
  EXPECT_EQ(folder.read("KOLBASCE.94"), "");
}

TEST(FailureEndToEnd, ColCount462FailsAfterTheHeaderLines) {
  ScratchFolder folder;
  folder.write("KOLBANDE.94", gridgen::make_grid_bytes(grid(462, 3)));
  const ProcessResult run = run_in(folder, GRID2ASC_EXE, {}, "KOLBANDE.94\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "\r\nrun-time error F6508: READ(KOLBANDE.94)\r\n- more data requested than the record holds\r\n");
  EXPECT_EQ(run.out, PROMPT + echo_in("KOLBANDE.94") + echo_out("KOLBASCE.94") + "\r\n");
  EXPECT_EQ(folder.read("KOLBASCE.94"), GRID.header_lines("KOLBASCE.94", " 462   3   1"));
}

TEST(FailureEndToEnd, StandardInputEmptyTouchesNoFile) {
  ScratchFolder folder;
  const auto input = gridgen::make_grid_bytes(grid(6, 1));
  folder.write("KOLBANDE.94", input);
  const ProcessResult run = run_in(folder, GRID2ASC_EXE, {}, "");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
  EXPECT_EQ(run.out, PROMPT + "\r\n");
  EXPECT_FALSE(folder.exists("KOLBASCE.94"));
  EXPECT_EQ(folder.read("KOLBANDE.94"), std::string(input.begin(), input.end()));
}

// Standard output on a device that is always full: the first console
// record's chunk stores nothing.
TEST(FailureEndToEnd, StandardOutputOnAFullDevice) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this machine has no /dev/full";
  ScratchFolder folder;
  folder.write("KOLBANDE.94", gridgen::make_grid_bytes(grid(6, 1)));
  const ProcessResult run = run_in(folder, GRID2ASC_EXE, {}, "KOLBANDE.94\n", "/dev/full");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6422: WRITE(CON)\r\n- no space left on device\r\n");
  EXPECT_FALSE(folder.exists("KOLBASCE.94"));
}

// The output on a device that fills up while the rows are written: the run
// fails with the full-device report, and the file keeps every 1024-byte
// block written before.
TEST(FailureEndToEnd, OutputOnADeviceThatFillsUp) {
  ScratchFolder folder;
  // Characters 5 to 7 of the typed name fall into its folder: the input in
  // dataIN1 gives the output in dataASC, the small device.
  std::filesystem::create_directory(folder / "dataIN1");
  const auto input = gridgen::make_grid_bytes(grid(461, 15));
  folder.write("dataIN1/KOLBANDE.94", input);
  const SmallDevice device(folder / "dataASC");
  if (!device.mounted()) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << device.refusal()
                 << "); a full device under the output file needs root or CAP_SYS_ADMIN";
  }

  const ProcessResult run = run_in(folder, GRID2ASC_EXE, {}, "dataIN1/KOLBANDE.94\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6422: WRITE(dataASC/KOLBANDE.94)\r\n- no space left on device\r\n");
  EXPECT_EQ(run.out, PROMPT + echo_in("dataIN1/KOLBANDE.94") + echo_out("dataASC/KOLBANDE.94") + "\r\n");

  // The whole output would be 140 + 15 x 5686 = 85430 bytes: more than the
  // device holds.
  std::string row;
  for (int line = 0; line < 76; ++line) {
    for (int i = 0; i < 6; ++i) row += "    1.000000";
    row += "\r\n";
  }
  for (int i = 0; i < 5; ++i) row += "    1.000000";
  row += "\r\n";
  std::string full = GRID.header_lines("dataASC/KOL", " 461  15   1");
  for (int r = 0; r < 15; ++r) full += row;
  ASSERT_EQ(full.size(), 85430U);

  const std::string kept = folder.read("dataASC/KOLBANDE.94");
  EXPECT_GT(kept.size(), 0U);
  EXPECT_LT(kept.size(), full.size());
  EXPECT_EQ(kept.size() % 1024, 0U) << "a block was cut: " << kept.size() << " bytes";
  EXPECT_EQ(kept, full.substr(0, kept.size()));
  EXPECT_EQ(folder.read("dataIN1/KOLBANDE.94"), std::string(input.begin(), input.end()));
}

}  // namespace
}  // namespace grid2asc::testing
