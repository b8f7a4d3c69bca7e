// Whole conversions through the test platform, checked against bytes
// written out here by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "support/new_count.h"
#include "support/program_run.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

using gridgen::float_bits;
using gridgen::GridDescription;

constexpr const char* INPUT = "KOLBANDE.94";
constexpr const char* OUTPUT = "KOLBASCE.94";

// The ident is 56 characters; the run puts the output name over its first 11.
const std::string IDENT_REST =
    std::string(" test grid of the conversion tests").append(11, ' ');  // 45 characters
const std::string LABEL = "LBL-0001";

// Header reals and their 12-wide, 5-decimal fields.
const std::string HEADER_REAL_FIELDS =
    "     1.50000"   // 1.5
    "    -2.25000"   // -2.25
    "      .00000"   // 0
    "100000.00000"   // 100000
    "      .10000";  // 0.1

const TestGrid GRID{.ident_rest = IDENT_REST,
                    .label = LABEL,
                    .third_count = 3,
                    .header_reals = {1.5F, -2.25F, 0.0F, 100000.0F, 0.1F},
                    .header_real_fields = HEADER_REAL_FIELDS};

std::string field4(const std::string& text) {
  return text.size() > 4 ? "****" : std::string(4 - text.size(), ' ') + text;
}

// The lines of one row of n values that all show as `field`.
std::string row_lines(int n, const std::string& field) {
  if (n <= 0) return "\r\n";
  std::string lines;
  for (int i = 1; i <= n; ++i) {
    lines += field;
    if (i % 6 == 0 || i == n) lines += "\r\n";
  }
  return lines;
}

struct Converted {
  MemoryPlatform system;
  int status = -1;
};

void convert(Converted& run, const GridDescription& d, const std::string& typed = "KOLBANDE.94\r\n") {
  prepare_run(run.system, INPUT, d, typed);
  run.status = run_grid2asc(run.system);
}

struct ShapeCase {
  const char* title;
  std::int32_t col_count;
  std::int32_t row_count;
  const char* counts;  // line 2's three integer fields
  int values_shown;    // values per row in the output
  int rows_shown;
};

class ConversionShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ConversionShape, WritesEveryByteOfTheAsciiGrid) {
  const ShapeCase& c = GetParam();
  Converted run;
  convert(run, GRID.description(c.col_count, c.row_count));
  ASSERT_EQ(run.status, 0) << run.system.stderr_text();
  std::string expected = GRID.header_lines("KOLBASCE.94", c.counts);
  for (int r = 0; r < c.rows_shown; ++r) expected += row_lines(c.values_shown, "    1.000000");
  EXPECT_EQ(run.system.file_text(OUTPUT), expected);
  EXPECT_EQ(run.system.stderr_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, ConversionShape,
                         ::testing::Values(ShapeCase{"header_only", 6, 0, "   6   0   3", 6, 0},
                                           ShapeCase{"six_values", 6, 2, "   6   2   3", 6, 2},
                                           ShapeCase{"seven_values", 7, 2, "   7   2   3", 7, 2},
                                           ShapeCase{"twelve_values", 12, 1, "  12   1   3", 12, 1},
                                           ShapeCase{"full_record", 461, 2, " 461   2   3", 461, 2},
                                           ShapeCase{"no_values", 0, 3, "   0   3   3", 0, 3},
                                           ShapeCase{"negative_values", -5, 2, "  -5   2   3", 0, 2},
                                           ShapeCase{"negative_rows", 6, -1, "   6  -1   3", 6, 0},
                                           ShapeCase{"counts_too_wide", 10000, -1000, "********   3", 0, 0}),
                         [](const auto& case_info) { return std::string(case_info.param.title); });

TEST(Conversion, HeaderOnlyFileIs140Bytes) {
  Converted run;
  convert(run, GRID.description(461, 0));
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.system.file(OUTPUT).size(), 140U);
}

TEST(Conversion, FileSizeFollowsTheLineCount) {
  struct SizeCase {
    std::int32_t col_count, row_count;
  };
  for (const SizeCase c : {SizeCase{1, 5}, SizeCase{5, 3}, SizeCase{6, 4}, SizeCase{13, 7}, SizeCase{460, 2},
                           SizeCase{461, 3}, SizeCase{0, 9}, SizeCase{-3, 2}}) {
    Converted run;
    convert(run, GRID.description(c.col_count, c.row_count));
    ASSERT_EQ(run.status, 0);
    const std::size_t n = c.col_count > 0 ? static_cast<std::size_t>(c.col_count) : 0;
    const std::size_t per_row = n == 0 ? 2 : 12 * n + 2 * ((n + 5) / 6);
    EXPECT_EQ(run.system.file(OUTPUT).size(), 140 + per_row * static_cast<std::size_t>(c.row_count))
        << c.col_count << " x " << c.row_count;
  }
}

TEST(Conversion, ThirdCountAndExtremesShowAsAsterisks) {
  GridDescription d = GRID.description(0, 0);
  d.third_count = INT32_MIN;
  d.col_count = -999;
  Converted run;
  convert(run, d);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.system.file_text(OUTPUT), GRID.header_lines("KOLBASCE.94", "-999   0****"));
}

TEST(Conversion, ControlBytesInIdentAndLabelAreCopied) {
  GridDescription d = GRID.description(1, 0);
  const std::string ident_rest = std::string("\r\n\0\x1a", 4) + std::string(41, 'x');
  const std::string label = std::string("\n\r\0\x1a", 4) + "abcd";
  d.ident = "KOLBANDE.94" + ident_rest;
  d.label = label;
  Converted run;
  convert(run, d);
  ASSERT_EQ(run.status, 0);
  const std::string expected =
      "KOLBASCE.94" + ident_rest + label + "\r\n" + "   1   0   3" + HEADER_REAL_FIELDS + "\r\n";
  EXPECT_EQ(run.system.file_text(OUTPUT), expected);
}

TEST(Conversion, ShortNameGivesBlankFourthCharacter) {
  Converted run;
  prepare_run(run.system, "ABC", GRID.description(1, 1), "ABC\n");
  run.status = run_grid2asc(run.system);
  ASSERT_EQ(run.status, 0) << run.system.stderr_text();
  ASSERT_TRUE(run.system.has_file("ABC ASC"));
  EXPECT_EQ(run.system.file_text("ABC ASC"),
            GRID.header_lines("ABC ASC    ", "   1   1   3") + "    1.000000\r\n");
}

TEST(Conversion, ValuesAreRenderedInTheirFields) {
  GridDescription d = GRID.description(7, 1);
  d.pattern.kind = gridgen::PatternKind::bits;
  d.pattern.bit_list = {float_bits(0.5F),
                        float_bits(-0.5F),
                        float_bits(1234.5625F),
                        float_bits(0.0078125F),
                        float_bits(99999.99F),
                        float_bits(-10000.0F),
                        0x7FC00000U};
  Converted run;
  convert(run, d);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.system.file_text(OUTPUT),
            GRID.header_lines("KOLBASCE.94", "   7   1   3") +
                "     .500000    -.500000 1234.563000     .00781399999.990000************\r\n"
                "1#NAN.......\r\n");
}

TEST(Conversion, BytesAfterTheLastRecordAreNeverRead) {
  GridDescription d = GRID.description(461, 3);
  d.trailing = 5000;
  Converted run;
  convert(run, d);
  ASSERT_EQ(run.status, 0);
  std::size_t read_bytes = 0;
  for (const SysCall& call : run.system.calls_of(SysOp::read)) {
    if (call.handle >= platform::FIRST_FILE_HANDLE) read_bytes += call.size;
  }
  EXPECT_EQ(read_bytes, 4 * 1848U);
}

TEST(Conversion, SystemCallsFollowTheBuffers) {
  Converted run;
  convert(run, GRID.description(461, 4));
  ASSERT_EQ(run.status, 0);
  const std::size_t size = run.system.file(OUTPUT).size();

  platform::Handle input = -1;
  platform::Handle output = -1;
  for (const SysCall& call : run.system.calls()) {
    if (call.op == SysOp::open_existing && call.error == platform::SysError::none) input = call.handle;
    if (call.op == SysOp::create_exclusive && call.error == platform::SysError::none) output = call.handle;
  }
  ASSERT_GE(input, platform::FIRST_FILE_HANDLE);
  ASSERT_GE(output, platform::FIRST_FILE_HANDLE);

  std::vector<std::size_t> reads;
  for (const SysCall& call : run.system.calls_of(SysOp::read, input)) reads.push_back(call.size);
  EXPECT_EQ(reads, (std::vector<std::size_t>{1024, 824, 1024, 824, 1024, 824, 1024, 824, 1024, 824}));
  EXPECT_TRUE(run.system.calls_of(SysOp::seek, input).empty());

  std::vector<std::size_t> writes;
  for (const SysCall& call : run.system.calls_of(SysOp::write, output)) writes.push_back(call.size);
  std::vector<std::size_t> expected(size / 1024, 1024);
  expected.push_back(size % 1024);
  EXPECT_EQ(writes, expected);
  // The last, partial buffer goes out at the close, after the last read.
  const auto& calls = run.system.calls();
  std::size_t last_read = 0;
  std::size_t last_write = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].op == SysOp::read && calls[i].handle == input) last_read = i;
    if (calls[i].op == SysOp::write && calls[i].handle == output) last_write = i;
  }
  EXPECT_GT(last_write, last_read);
}

TEST(Conversion, MemoryDoesNotGrowWithTheRowCount) {
  Converted small;
  convert(small, GRID.description(461, 10));
  Converted large;
  convert(large, GRID.description(461, 1000));
  ASSERT_EQ(small.status, 0);
  ASSERT_EQ(large.status, 0);
  EXPECT_EQ(small.system.peak_allocated_bytes(), large.system.peak_allocated_bytes());
  EXPECT_EQ(large.system.live_allocations(), 0U);
}

struct FailureCase {
  const char* title;
  GridDescription grid;
  const char* report;
  int rows_written;  // rows in the output before the failure; -1: empty output
};
// Not one call of operator new for a row: a run of 1000 rows calls it as
// often as a run of 10 does (its start-up does, once). What the test
// platform allocates for its log and its files is left out.
TEST(Conversion, NoOperatorNewPerRow) {
  std::vector<std::size_t> calls;
  for (const std::int32_t rows : {10, 1000}) {
    MemoryPlatform system;
    prepare_run(system, INPUT, GRID.description(461, rows), "KOLBANDE.94\r\n");
    UncountedPlatform uncounted(system);
    const NewCount count;
    ASSERT_EQ(units::run_process(uncounted, conversion::conversion_run), 0);
    calls.push_back(count.calls());
  }
  EXPECT_EQ(calls[0], calls[1]);
}

GridDescription damaged(std::int32_t col_count, std::int32_t row_count, std::int64_t rows_present,
                        std::uint64_t cut_short) {
  GridDescription d = GRID.description(col_count, row_count);
  d.rows_present = rows_present;
  d.cut_short = cut_short;
  return d;
}

class ConversionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConversionFailure, EndsWithReportAndKeepsWhatWasWritten) {
  const FailureCase& c = GetParam();
  Converted run;
  convert(run, c.grid);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.system.stderr_text(), c.report);
  std::string expected;
  if (c.rows_written >= 0) {
    const std::int32_t n = c.grid.col_count;
    expected = GRID.header_lines(
        "KOLBASCE.94", field4(std::to_string(n)) + field4(std::to_string(c.grid.row_count)) + "   3");
    for (int r = 0; r < c.rows_written; ++r) expected += row_lines(n, "    1.000000");
  }
  ASSERT_TRUE(run.system.has_file(OUTPUT));
  EXPECT_EQ(run.system.file_text(OUTPUT), expected);
  EXPECT_EQ(run.system.live_allocations(), 0U);
}

constexpr const char* END_OF_FILE =
    "\r\nrun-time error F6501: READ(KOLBANDE.94)\r\n- end of file encountered\r\n";

INSTANTIATE_TEST_SUITE_P(
    Failures, ConversionFailure,
    ::testing::Values(
        FailureCase{"empty_file", damaged(6, 0, 0, 1848), END_OF_FILE, -1},
        FailureCase{"header_cut_short", damaged(6, 0, 0, 1), END_OF_FILE, -1},
        FailureCase{"missing_rows", damaged(6, 5, 2, 0), END_OF_FILE, 2},
        FailureCase{"last_row_cut_short", damaged(461, 3, 3, 1), END_OF_FILE, 2},
        FailureCase{"row_cut_after_its_values", damaged(1, 2, 2, 1000), END_OF_FILE, 1},
        FailureCase{
            "list_longer_than_record", damaged(462, 2, 2, 0),
            "\r\nrun-time error F6508: READ(KOLBANDE.94)\r\n- more data requested than the record holds\r\n",
            0},
        FailureCase{
            "huge_col_count", damaged(INT32_MAX, 1, 1, 0),
            "\r\nrun-time error F6508: READ(KOLBANDE.94)\r\n- more data requested than the record holds\r\n",
            0},
        FailureCase{"list_longer_and_cut_short", damaged(462, 1, 1, 1), END_OF_FILE, 0}),
    [](const auto& case_info) { return std::string(case_info.param.title); });

}  // namespace
}  // namespace grid2asc::testing

namespace grid2asc::testing {
namespace {

// An output name that is a device name: "CON.A.B" becomes "CON.ASC", the
// console. The lines then reach standard output as console records, their
// first character taken as carriage control.
TEST(Conversion, OutputOnTheConsoleDeviceIsCarriageControlled) {
  MemoryPlatform system;
  prepare_run(system, "CON.A.B", GRID.description(1, 1), "CON.A.B\n");
  ASSERT_EQ(run_grid2asc(system), 0) << system.stderr_text();
  const std::string blanks33(33, ' ');
  const std::string expected_tail = "Opened ASCII (output) file - CON.ASC" + blanks33 + "\r\nON.ASC    " +
                                    IDENT_REST + LABEL + "\r\n  1   1   3" + HEADER_REAL_FIELDS +
                                    "\r\n   1.000000"
                                    "\r\nNormal end -stop\r\nStop - Program terminated.\r\n\r\n";
  const std::string out = system.stdout_text();
  ASSERT_GE(out.size(), expected_tail.size());
  EXPECT_EQ(out.substr(out.size() - expected_tail.size()), expected_tail);
  EXPECT_EQ(system.file_count(), 1U);  // the input only
}

}  // namespace
}  // namespace grid2asc::testing
