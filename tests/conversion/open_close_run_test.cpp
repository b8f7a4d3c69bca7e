// The whole run through the test platform at the edges of its two opens and
// two closes: missing and read-only files, names with blanks, device names,
// the output name equal to the input name, a missing output directory, and
// the exclusive create losing a race. Each case gives the file-system calls
// of the run in order, the report, and the files left afterwards.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/call_lines.h"
#include "support/program_run.h"
#include "support/test_grid.h"
#include "units/open_close.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

// The input grid: one row of one value.
const TestGrid ONE_VALUE_GRID{.ident_rest = " grid of the open and close tests", .label = "OPENCLOS"};

const std::vector<unsigned char> GRID = gridgen::make_grid_bytes(ONE_VALUE_GRID.description(1, 1));
const std::string GRID_TEXT(GRID.begin(), GRID.end());

// The output of the grid above, `first11` being the first 11 characters of
// the 40-character name field after characters 5 to 7 became ASC.
std::string converted(const std::string& first11) {
  return ONE_VALUE_GRID.header_lines(first11, "   1   1   1") + "    1.000000\r\n";
}

struct FileState {
  std::string name;
  std::string bytes;
  bool read_only = false;
};

struct RunCase {
  const char* label;
  std::string typed;             // the line typed, without its line end
  std::vector<FileState> files;  // there before the run
  Lines directories;
  bool race;  // another process creates the output file first
  int status;
  std::string report;
  Lines calls;
  std::vector<FileState> after;  // every file after the run
};

class OpenCloseRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(OpenCloseRun, OpensClosesAndReportsAsTheRulesSay) {
  const RunCase& c = GetParam();
  MemoryPlatform system;
  for (const std::string& directory : c.directories) system.add_directory(directory);
  for (const FileState& file : c.files) system.add_file(file.name, file.bytes, file.read_only);
  system.set_stdin(c.typed + "\r\n");
  if (c.race) {
    system.before_create = [&system](const std::string& name) { system.add_file(name, "raced\r\n"); };
  }

  EXPECT_EQ(run_grid2asc(system), c.status);
  EXPECT_EQ(system.stderr_text(), c.report);
  EXPECT_EQ(file_calls(system), c.calls);
  EXPECT_EQ(system.file_count(), c.after.size());
  for (const FileState& file : c.after) {
    ASSERT_TRUE(system.has_file(file.name)) << file.name;
    EXPECT_EQ(system.file_text(file.name), file.bytes) << file.name;
  }
  EXPECT_EQ(system.live_allocations(), 0U);
  // Both opens ask for compatibility mode, on files rather than devices.
  for (const SysCall& call : system.calls()) {
    if (call.op == SysOp::open_existing || call.op == SysOp::create_exclusive) {
      EXPECT_EQ(call.share, platform::Share::compat) << call.name;
      EXPECT_EQ(call.device, platform::Device::none) << call.name;
    }
  }
}

std::string report(const char* number, const std::string& name, const char* cause) {
  return std::string("\r\nrun-time error ") + number + ": OPEN(" + name + ")\r\n- " + cause + "\r\n";
}

const FileState INPUT{"KOLBANDE.94", GRID_TEXT};
const Lines CONVERTED_CALLS{"open KOLBANDE.94 rw -> 5", "open KOLBASCE.94 rw -> not_found",
                            "create KOLBASCE.94 rw -> 6", "close 5", "close 6"};
const char* const DEVICE_CAUSE = "device name used with a record kind a device does not take";

// A name that is no device name is an ordinary file name: the run converts.
RunCase no_device(const char* label, const std::string& typed, const std::string& output,
                  const std::string& first11) {
  return RunCase{label,
                 typed,
                 {{typed, GRID_TEXT}},
                 {},
                 false,
                 0,
                 "",
                 {"open " + typed + " rw -> 5", "open " + output + " rw -> not_found",
                  "create " + output + " rw -> 6", "close 5", "close 6"},
                 {{typed, GRID_TEXT}, {output, converted(first11)}}};
}

// A device name for the input: F6202 before anything reaches the system.
RunCase device(const char* label, const std::string& typed, const std::string& reported) {
  return RunCase{label,
                 typed,
                 {{typed, GRID_TEXT}},
                 {},
                 false,
                 1,
                 report("F6202", reported, DEVICE_CAUSE),
                 {"report"},
                 {{typed, GRID_TEXT}}};
}

INSTANTIATE_TEST_SUITE_P(
    Run, OpenCloseRun,
    ::testing::Values(
        RunCase{"normal",
                "KOLBANDE.94",
                {INPUT},
                {},
                false,
                0,
                "",
                CONVERTED_CALLS,
                {INPUT, {"KOLBASCE.94", converted("KOLBASCE.94")}}},
        // Read-write, read-only and write-only all fail; nothing is created.
        RunCase{"input_missing",
                "KOLBANDE.94",
                {},
                {},
                false,
                1,
                report("F6416", "KOLBANDE.94", "file not found"),
                {"open KOLBANDE.94 rw -> not_found", "open KOLBANDE.94 r -> not_found",
                 "open KOLBANDE.94 w -> not_found", "report"},
                {}},
        // Read-write refused, read-only taken: the unit's mode is READ and
        // the records are read through that handle.
        RunCase{"input_read_only",
                "KOLBANDE.94",
                {{"KOLBANDE.94", GRID_TEXT, true}},
                {},
                false,
                0,
                "",
                {"open KOLBANDE.94 rw -> access_denied", "open KOLBANDE.94 r -> 5",
                 "open KOLBASCE.94 rw -> not_found", "create KOLBASCE.94 rw -> 6", "close 5", "close 6"},
                {{"KOLBANDE.94", GRID_TEXT, true}, {"KOLBASCE.94", converted("KOLBASCE.94")}}},
        // The first attempt finds the file and closes it again untouched;
        // a file found there is there, and no other attempt follows.
        RunCase{"output_exists",
                "KOLBANDE.94",
                {INPUT, {"KOLBASCE.94", "older output\r\n"}},
                {},
                false,
                1,
                report("F6415", "KOLBASCE.94", "file already exists"),
                {"open KOLBANDE.94 rw -> 5", "open KOLBASCE.94 rw -> 6", "close 6", "report", "close 5"},
                {INPUT, {"KOLBASCE.94", "older output\r\n"}}},
        // The write-only attempt (a file the open creates is never tried
        // read-only) is refused as well.
        RunCase{"output_exists_read_only",
                "KOLBANDE.94",
                {INPUT, {"KOLBASCE.94", "older output\r\n", true}},
                {},
                false,
                1,
                report("F6414", "KOLBASCE.94", "access to file denied"),
                {"open KOLBANDE.94 rw -> 5", "open KOLBASCE.94 rw -> access_denied",
                 "open KOLBASCE.94 w -> access_denied", "report", "close 5"},
                {INPUT, {"KOLBASCE.94", "older output\r\n", true}}},
        // Another process creates the output between the test and the
        // create: the create's own failure is the report.
        RunCase{"output_appears_meanwhile",
                "KOLBANDE.94",
                {INPUT},
                {},
                true,
                1,
                report("F6415", "KOLBASCE.94", "file already exists"),
                {"open KOLBANDE.94 rw -> 5", "open KOLBASCE.94 rw -> not_found",
                 "create KOLBASCE.94 rw -> already_exists", "report", "close 5"},
                {INPUT, {"KOLBASCE.94", "raced\r\n"}}},
        // Leading blanks shift characters 5 to 7: the output is KASCANDE.94,
        // and the header takes the field's first 11 characters, blanks and all.
        RunCase{"blanks_around",
                "   KOLBANDE.94   ",
                {INPUT},
                {},
                false,
                0,
                "",
                {"open KOLBANDE.94 rw -> 5", "open KASCANDE.94 rw -> not_found", "create KASCANDE.94 rw -> 6",
                 "close 5", "close 6"},
                {INPUT, {"KASCANDE.94", converted("   KASCANDE")}}},
        RunCase{"blanks_inside",
                "my grid file.94",
                {{"my grid file.94", GRID_TEXT}},
                {},
                false,
                0,
                "",
                {"open my grid file.94 rw -> 5", "open my gASC file.94 rw -> not_found",
                 "create my gASC file.94 rw -> 6", "close 5", "close 6"},
                {{"my grid file.94", GRID_TEXT}, {"my gASC file.94", converted("my gASC fil")}}},
        // The output name KOLBASC.94 is the input's regardless of letter case.
        RunCase{"output_is_input",
                "KOLBasc.94",
                {{"KOLBasc.94", GRID_TEXT}},
                {},
                false,
                1,
                report("F6413", "KOLBASC.94", "file already connected to another unit"),
                {"open KOLBasc.94 rw -> 5", "report", "close 5"},
                {{"KOLBasc.94", GRID_TEXT}}},
        device("device_con", "con", "con"), device("device_con_extension", "Con.dat", "Con"),
        device("device_prn_extension", "PRN.94", "PRN"),
        no_device("four_characters_not_in_table", "CONS.DAT", "CONSASCT", "CONSASCT   "),
        no_device("two_characters", "CO", "CO  ASC", "CO  ASC    "),
        no_device("five_characters", "AUXIL", "AUXIASC", "AUXIASC    "),
        no_device("device_after_the_dot", "A.CON", "A.COASC", "A.COASC    "),
        // Only the part before the last "." counts: CON.A, five characters.
        RunCase{"two_dots",
                "CON.A.B",
                {},
                {},
                false,
                1,
                report("F6416", "CON.A.B", "file not found"),
                {"open CON.A.B rw -> not_found", "open CON.A.B r -> not_found", "open CON.A.B w -> not_found",
                 "report"},
                {}},
        // The output directory dir1ASC does not exist; the input is closed at
        // the end of the process, after the report.
        RunCase{"output_directory_missing",
                "dir1234/in",
                {{"dir1234/in", GRID_TEXT}},
                {"dir1234"},
                false,
                1,
                report("F6416", "dir1ASC/in", "file not found"),
                {"open dir1234/in rw -> 5", "open dir1ASC/in rw -> not_found",
                 "create dir1ASC/in rw -> not_found", "report", "close 5"},
                {{"dir1234/in", GRID_TEXT}}}),
    [](const ::testing::TestParamInfo<RunCase>& tested) { return std::string(tested.param.label); });

// Closes as a program may issue them: of a unit never opened, and twice.
void close_twice(units::Runtime& runtime) {
  units::close_unit(runtime, 11, units::CloseStatus::keep);
  units::close_unit(runtime, 21);
  units::OpenSettings input;
  input.status = units::StatusSetting::old_file;
  units::open_unit(runtime, 11, "KOLBANDE.94", input);
  units::close_unit(runtime, 11, units::CloseStatus::keep);
  units::close_unit(runtime, 11, units::CloseStatus::keep);
  units::close_unit(runtime, 11, units::CloseStatus::remove);
}

TEST(OpenCloseRun, CloseOfAnUnconnectedUnitDoesNothing) {
  MemoryPlatform system;
  system.add_file("KOLBANDE.94", GRID);
  EXPECT_EQ(units::run_process(system, close_twice), 0);
  const Lines expected{"open KOLBANDE.94 rw -> 5", "close 5"};
  EXPECT_EQ(file_calls(system), expected);
  EXPECT_EQ(system.file_text("KOLBANDE.94"), GRID_TEXT);
  EXPECT_EQ(system.stdout_text(), "");
  EXPECT_EQ(system.stderr_text(), "");
}

}  // namespace
}  // namespace grid2asc::testing
