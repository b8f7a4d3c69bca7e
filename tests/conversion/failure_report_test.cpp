// Every failure the conversion run can meet, run through the test platform:
// the report on standard error, the exit status, what the console shows and
// what the files hold afterwards. Expected bytes are written out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/console_texts.h"
#include "support/program_run.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

using gridgen::GridDescription;
using platform::SysError;

constexpr const char* INPUT = "KOLBANDE.94";
constexpr const char* OUTPUT = "KOLBASCE.94";
// The test platform hands out the lowest free handle from 5 on: the input
// file gets 5, the output file 6.
constexpr platform::Handle INPUT_HANDLE = 5;
constexpr platform::Handle OUTPUT_HANDLE = 6;

// Standard output, piece by piece, with standard input from a file (two
// console connections): each record's line end comes in front of the next.
const std::string PROMPT = PROMPT_1 + CRLF + PROMPT_2;
// The pending line end that console_close writes at process end.
const std::string LAST_LINE_END = "\r\n";

// The grid: 40 rows of six values 1.0 each.
const TestGrid GRID{.ident_rest = " grid of the failure tests",
                    .label = "FAILTEST",
                    .third_count = 7,
                    .header_reals = {1.5F, -2.25F, 0.0F, 100000.0F, 0.1F},
                    .header_real_fields = "     1.50000    -2.25000      .00000100000.00000      .10000"};

GridDescription grid(std::int32_t col_count = 6, std::int32_t row_count = 40) {
  return GRID.description(col_count, row_count);
}

std::string grid_file(const GridDescription& d) {
  const std::vector<unsigned char> bytes = gridgen::make_grid_bytes(d);
  return {bytes.begin(), bytes.end()};
}

GridDescription rows_missing(std::int64_t rows_present) {
  GridDescription d = grid();
  d.rows_present = rows_present;
  return d;
}

const std::string HEADER = GRID.header_lines("KOLBASCE.94", "   6  40   7");  // 140 bytes
const std::string ROW =
    "    1.000000    1.000000    1.000000    1.000000    1.000000    1.000000\r\n";  // 74 bytes

std::string rows(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += ROW;
  return lines;
}

// The whole output of the grid: 3100 bytes. It reaches the file as three
// 1024-byte writes (during rows 12, 26 and 40) and one of 28 at the close.
const std::string FULL_OUTPUT = HEADER + rows(40);

std::string first_blocks(int blocks) {
  return FULL_OUTPUT.substr(0, 1024 * static_cast<std::size_t>(blocks));
}

enum class ConsoleKind {
  file,             // standard input a file: two console connections
  terminal_input,   // standard input a terminal, standard output not: two connections
  shared_terminal,  // both terminals: one shared connection
};

struct FileSpec {
  std::string name = {};
  std::string bytes = {};
  bool read_only = false;
};

struct FailureRow {
  const char* title = "";
  std::vector<FileSpec> files = {};
  std::vector<std::string> directories = {};
  ConsoleKind console = ConsoleKind::file;
  std::string typed = "KOLBANDE.94\r\n";
  std::vector<Fault> faults = {};
  // 0 to 5: the allocation of the run's two opens to refuse (0 to 2 the
  // input open's unit record, stored name and buffer; 3 to 5 the output's).
  int open_allocation = -1;
  std::string report = {};          // all of standard error
  std::string console_output = {};  // all of standard output
  std::string output_name = OUTPUT;
  std::optional<std::string> output = {};  // what the output file holds; none: no such file
};

const std::vector<FileSpec> WITH_INPUT{{INPUT, grid_file(grid())}};

Fault output_write(int skip, SysError error, int code = 0, std::size_t transfer = 0) {
  return Fault{.op = SysOp::write,
               .skip = skip,
               .error = error,
               .code = code,
               .handle = OUTPUT_HANDLE,
               .transfer = transfer};
}

Fault on_name(SysOp op, const char* name, SysError error) {
  return Fault{.op = op, .persistent = true, .error = error, .name = name};
}

// The ordinal of each allocation the run's two opens make, found on a run
// without faults: those between the first console write and the input's
// system open belong to the input open, those between it and the output
// open's first system call to the output open.
std::vector<int> open_allocations() {
  MemoryPlatform system;
  prepare_run(system, INPUT, grid(), "KOLBANDE.94\r\n");
  if (run_grid2asc(system) != 0) throw std::logic_error("the reference run failed");
  std::vector<int> input;
  std::vector<int> output;
  int ordinal = 0;
  int phase = 0;  // 0 start-up, 1 input open, 2 output open, 3 after
  for (const SysCall& call : system.calls()) {
    if (call.op == SysOp::write && call.handle == platform::STDOUT_HANDLE && phase == 0) phase = 1;
    if (call.op == SysOp::open_existing && phase == 1) {
      phase = 2;
    } else if (call.op == SysOp::open_existing && phase == 2) {
      phase = 3;
    }
    if (call.op != SysOp::allocate) continue;
    if (phase == 1) input.push_back(ordinal);
    if (phase == 2) output.push_back(ordinal);
    ++ordinal;
  }
  if (input.size() != 3 || output.size() != 3) {
    throw std::logic_error("an open makes its unit record, stored name and buffer: three allocations");
  }
  input.insert(input.end(), output.begin(), output.end());
  return input;
}

std::vector<FailureRow> failure_rows() {
  const std::string stopped_at_input = PROMPT + LAST_LINE_END;
  const std::string stopped_at_output = PROMPT + CRLF + INPUT_ECHO + LAST_LINE_END;
  const std::string stopped_after_opens = PROMPT + CRLF + INPUT_ECHO + CRLF + OUTPUT_ECHO + LAST_LINE_END;
  const std::string end_of_file =
      "\r\nrun-time error F6501: READ(KOLBANDE.94)\r\n- end of file encountered\r\n";
  const std::string no_memory_input =
      "\r\nrun-time error F6700: OPEN(KOLBANDE.94)\r\n- insufficient memory\r\n";
  const std::string no_memory_output =
      "\r\nrun-time error F6700: OPEN(KOLBASCE.94)\r\n- insufficient memory\r\n";

  return {
      // 6202: a device name opened for direct unformatted records.
      {.title = "f6202_device_name_as_input",
       .files = WITH_INPUT,
       .typed = "con.dat\r\n",
       .report = "\r\nrun-time error F6202: OPEN(con)\r\n"
                 "- device name used with a record kind a device does not take\r\n",
       .console_output = stopped_at_input},

      // 6407: a typed line that fills the 132-byte console buffer without LF.
      {.title = "f6407_overlong_terminal_line",
       .files = WITH_INPUT,
       .console = ConsoleKind::terminal_input,
       .typed = std::string(140, 'A') + "\r\n",
       .report = "\r\nrun-time error F6407: READ(CON)\r\n- terminal line too long\r\n",
       .console_output = stopped_at_input},
      // The shared connection ends the prompt line before it waits; that
      // line stays pending, so its end comes once more after the report.
      {.title = "f6407_overlong_line_shared_terminal",
       .files = WITH_INPUT,
       .console = ConsoleKind::shared_terminal,
       .typed = std::string(140, 'A') + "\r\n",
       .report = "\r\nrun-time error F6407: READ(CON)\r\n- terminal line too long\r\n",
       .console_output = PROMPT + "\r\n" + LAST_LINE_END},

      // 6412: the system rejects the open as invalid.
      {.title = "f6412_input_open_invalid",
       .files = WITH_INPUT,
       .faults = {on_name(SysOp::open_existing, INPUT, SysError::invalid)},
       .report = "\r\nrun-time error F6412: OPEN(KOLBANDE.94)\r\n- open request rejected as invalid\r\n",
       .console_output = stopped_at_input},
      {.title = "f6412_output_create_invalid",
       .files = WITH_INPUT,
       .faults = {on_name(SysOp::create_exclusive, OUTPUT, SysError::invalid)},
       .report = "\r\nrun-time error F6412: OPEN(KOLBASCE.94)\r\n- open request rejected as invalid\r\n",
       .console_output = stopped_at_output},

      // 6413: characters 5 to 7 already read ASC, so the output names the input.
      {.title = "f6413_output_names_the_input",
       .files = {{OUTPUT, grid_file(grid())}},
       .typed = "KOLBASCE.94\r\n",
       .report =
           "\r\nrun-time error F6413: OPEN(KOLBASCE.94)\r\n- file already connected to another unit\r\n",
       .console_output = PROMPT + CRLF + input_echo("KOLBASCE.94") + LAST_LINE_END,
       .output = grid_file(grid())},
      {.title = "f6413_output_names_the_input_in_other_case",
       .files = {{"KolbascE.94", grid_file(grid())}},
       .typed = "KolbascE.94\r\n",
       .report =
           "\r\nrun-time error F6413: OPEN(KolbASCE.94)\r\n- file already connected to another unit\r\n",
       .console_output = PROMPT + CRLF + input_echo("KolbascE.94") + LAST_LINE_END,
       .output_name = "KolbASCE.94"},

      // 6414: access refused.
      {.title = "f6414_input_is_a_directory",
       .directories = {INPUT},
       .report = "\r\nrun-time error F6414: OPEN(KOLBANDE.94)\r\n- access to file denied\r\n",
       .console_output = stopped_at_input},
      // The read-only output refuses the read-write attempt and the
      // write-only one (a file the open creates is never tried read-only).
      {.title = "f6414_output_exists_read_only",
       .files = {{INPUT, grid_file(grid())}, {OUTPUT, "an older output\r\n", true}},
       .report = "\r\nrun-time error F6414: OPEN(KOLBASCE.94)\r\n- access to file denied\r\n",
       .console_output = stopped_at_output,
       .output = "an older output\r\n"},

      // 6415: the output file is already there.
      {.title = "f6415_output_exists",
       .files = {{INPUT, grid_file(grid())}, {OUTPUT, "an older output\r\n"}},
       .report = "\r\nrun-time error F6415: OPEN(KOLBASCE.94)\r\n- file already exists\r\n",
       .console_output = stopped_at_output,
       .output = "an older output\r\n"},
      // On a shared terminal the input echo has nothing in front of it (the
      // read ended the prompt line) and its own end follows the report.
      {.title = "f6415_output_exists_shared_terminal",
       .files = {{INPUT, grid_file(grid())}, {OUTPUT, "an older output\r\n"}},
       .console = ConsoleKind::shared_terminal,
       .report = "\r\nrun-time error F6415: OPEN(KOLBASCE.94)\r\n- file already exists\r\n",
       .console_output = PROMPT + CRLF + INPUT_ECHO + LAST_LINE_END,
       .output = "an older output\r\n"},

      // 6416: the file, or a directory on its path, does not exist.
      {.title = "f6416_input_missing",
       .report = "\r\nrun-time error F6416: OPEN(KOLBANDE.94)\r\n- file not found\r\n",
       .console_output = stopped_at_input},
      {.title = "f6416_reported_name_without_leading_blanks",
       .typed = "   KOLBANDE.94\r\n",
       .report = "\r\nrun-time error F6416: OPEN(KOLBANDE.94)\r\n- file not found\r\n",
       .console_output = stopped_at_input,
       .output_name = "KASCANDE.94"},
      // Characters 5 to 7 fall into the directory part: dir1/sub becomes dir1ASCb.
      {.title = "f6416_output_directory_missing",
       .files = {{"dir1/sub/KOLBANDE.94", grid_file(grid())}},
       .typed = "dir1/sub/KOLBANDE.94\r\n",
       .report = "\r\nrun-time error F6416: OPEN(dir1ASCb/KOLBANDE.94)\r\n- file not found\r\n",
       .console_output = PROMPT + CRLF + input_echo("dir1/sub/KOLBANDE.94") + LAST_LINE_END,
       .output_name = "dir1ASCb/KOLBANDE.94"},

      // 6417: no handle left.
      {.title = "f6417_input_open",
       .files = WITH_INPUT,
       .faults = {on_name(SysOp::open_existing, INPUT, SysError::too_many_open)},
       .report = "\r\nrun-time error F6417: OPEN(KOLBANDE.94)\r\n- too many open files\r\n",
       .console_output = stopped_at_input},
      {.title = "f6417_output_create",
       .files = WITH_INPUT,
       .faults = {on_name(SysOp::create_exclusive, OUTPUT, SysError::too_many_open)},
       .report = "\r\nrun-time error F6417: OPEN(KOLBASCE.94)\r\n- too many open files\r\n",
       .console_output = stopped_at_output},

      // 6421: a write refused. On the console: the chunk of the input echo
      // (standard output's fifth write; its line-end sequence went out).
      {.title = "f6421_console_chunk_refused",
       .files = WITH_INPUT,
       .faults = {Fault{.op = SysOp::write,
                        .skip = 4,
                        .error = SysError::access_denied,
                        .handle = platform::STDOUT_HANDLE}},
       .report = "\r\nrun-time error F6421: WRITE(CON)\r\n- write refused: permission denied\r\n",
       .console_output = PROMPT + "\r\n" + LAST_LINE_END},
      // On the output: the second 1024-byte block, during row 26.
      {.title = "f6421_block_refused_during_a_row",
       .files = WITH_INPUT,
       .faults = {output_write(1, SysError::access_denied)},
       .report = "\r\nrun-time error F6421: WRITE(KOLBASCE.94)\r\n- write refused: permission denied\r\n",
       .console_output = stopped_after_opens,
       .output = first_blocks(1)},
      // The last buffer at the run's own close: the close statement fails.
      {.title = "f6421_last_buffer_refused_at_the_close",
       .files = WITH_INPUT,
       .faults = {output_write(3, SysError::access_denied)},
       .report = "\r\nrun-time error F6421: CLOSE(KOLBASCE.94)\r\n- write refused: permission denied\r\n",
       .console_output = stopped_after_opens,
       .output = first_blocks(3)},
      // A failing system close of the output, where a file system that
      // writes late tells of a lost write: every line went out, but the
      // run does not end as if they were kept.
      {.title = "f6421_output_close_fails",
       .files = WITH_INPUT,
       .faults = {Fault{.op = SysOp::close, .error = SysError::other, .handle = OUTPUT_HANDLE}},
       .report = "\r\nrun-time error F6421: CLOSE(KOLBASCE.94)\r\n- close failed: simulated error 5\r\n",
       .console_output = stopped_after_opens,
       .output = FULL_OUTPUT},
      // A close at process end that fails too, after an earlier failure:
      // two reports, in order.
      {.title = "f6421_output_close_fails_after_a_read_failure",
       .files = {{INPUT, grid_file(rows_missing(20))}},
       .faults = {Fault{.op = SysOp::close, .error = SysError::other, .handle = OUTPUT_HANDLE}},
       .report = end_of_file +
                 "\r\nrun-time error F6421: CLOSE(KOLBASCE.94)\r\n- close failed: simulated error 5\r\n",
       .console_output = stopped_after_opens,
       .output = HEADER + rows(20)},
      {.title = "f6421_output_close_fails_after_a_write_failure",
       .files = WITH_INPUT,
       .faults = {output_write(1, SysError::device_full),
                  Fault{.op = SysOp::close, .error = SysError::access_denied, .handle = OUTPUT_HANDLE}},
       .report = "\r\nrun-time error F6422: WRITE(KOLBASCE.94)\r\n- no space left on device\r\n"
                 "\r\nrun-time error F6421: CLOSE(KOLBASCE.94)\r\n- close failed: simulated error 13\r\n",
       .console_output = stopped_after_opens,
       .output = first_blocks(1)},
      // Failures without a condition of their own are reported under 6421,
      // in the system's own words.
      {.title = "f6421_other_write_failure",
       .files = WITH_INPUT,
       .faults = {output_write(2, SysError::other)},
       .report = "\r\nrun-time error F6421: WRITE(KOLBASCE.94)\r\n- write failed: simulated error 5\r\n",
       .console_output = stopped_after_opens,
       .output = first_blocks(2)},
      {.title = "f6421_invalid_write",
       .files = WITH_INPUT,
       .faults = {output_write(0, SysError::invalid, 9)},
       .report = "\r\nrun-time error F6421: WRITE(KOLBASCE.94)\r\n- write failed: simulated error 9\r\n",
       .console_output = stopped_after_opens,
       .output = ""},

      // 6422: the device is full. On the console: the output echo's chunk.
      {.title = "f6422_console_chunk_device_full",
       .files = WITH_INPUT,
       .faults = {Fault{
           .op = SysOp::write, .skip = 6, .error = SysError::device_full, .handle = platform::STDOUT_HANDLE}},
       .report = "\r\nrun-time error F6422: WRITE(CON)\r\n- no space left on device\r\n",
       .console_output = PROMPT + CRLF + INPUT_ECHO + "\r\n" + LAST_LINE_END,
       .output = ""},
      {.title = "f6422_block_device_full_during_a_row",
       .files = WITH_INPUT,
       .faults = {output_write(1, SysError::device_full)},
       .report = "\r\nrun-time error F6422: WRITE(KOLBASCE.94)\r\n- no space left on device\r\n",
       .console_output = stopped_after_opens,
       .output = first_blocks(1)},
      // A write that stores nothing and names no reason: the device is full.
      {.title = "f6422_block_stores_nothing",
       .files = WITH_INPUT,
       .faults = {output_write(2, SysError::none)},
       .report = "\r\nrun-time error F6422: WRITE(KOLBASCE.94)\r\n- no space left on device\r\n",
       .console_output = stopped_after_opens,
       .output = first_blocks(2)},
      {.title = "f6422_last_buffer_device_full_at_the_close",
       .files = WITH_INPUT,
       .faults = {output_write(3, SysError::device_full)},
       .report = "\r\nrun-time error F6422: CLOSE(KOLBASCE.94)\r\n- no space left on device\r\n",
       .console_output = stopped_after_opens,
       .output = first_blocks(3)},

      // 6500: the system reports a read error.
      {.title = "f6500_console_read",
       .files = WITH_INPUT,
       .faults = {Fault{.op = SysOp::read, .error = SysError::other, .handle = platform::STDIN_HANDLE}},
       .report = "\r\nrun-time error F6500: READ(CON)\r\n- read error\r\n",
       .console_output = stopped_at_input},
      // Reads 7 and 8 of the input fetch row 3; the two rows before stay,
      // out of the buffer at process end.
      {.title = "f6500_row_read",
       .files = WITH_INPUT,
       .faults = {Fault{.op = SysOp::read, .skip = 6, .error = SysError::other, .handle = INPUT_HANDLE}},
       .report = "\r\nrun-time error F6500: READ(KOLBANDE.94)\r\n- read error: simulated error 5\r\n",
       .console_output = stopped_after_opens,
       .output = HEADER + rows(2)},

      // 6501: end of file.
      {.title = "f6501_console_input_empty",
       .files = WITH_INPUT,
       .typed = "",
       .report = "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n",
       .console_output = stopped_at_input},
      {.title = "f6501_input_empty",
       .files = {{INPUT, ""}},
       .report = end_of_file,
       .console_output = stopped_after_opens,
       .output = ""},
      // Rows 1 to 20 present of 40: 1024 bytes went out during row 12, the
      // other 596 at process end.
      {.title = "f6501_rows_missing",
       .files = {{INPUT, grid_file(rows_missing(20))}},
       .report = end_of_file,
       .console_output = stopped_after_opens,
       .output = HEADER + rows(20)},

      // 6508: col_count 462 asks for more than a record holds.
      {.title = "f6508_list_longer_than_record",
       .files = {{INPUT, grid_file(grid(462, 2))}},
       .report =
           "\r\nrun-time error F6508: READ(KOLBANDE.94)\r\n- more data requested than the record holds\r\n",
       .console_output = stopped_after_opens,
       .output = GRID.header_lines("KOLBASCE.94", " 462   2   7")},

      // 6700: no memory for a unit record, its stored name or its buffer.
      {.title = "f6700_input_unit_record",
       .files = WITH_INPUT,
       .open_allocation = 0,
       .report = no_memory_input,
       .console_output = stopped_at_input},
      {.title = "f6700_input_stored_name",
       .files = WITH_INPUT,
       .open_allocation = 1,
       .report = no_memory_input,
       .console_output = stopped_at_input},
      {.title = "f6700_input_buffer",
       .files = WITH_INPUT,
       .open_allocation = 2,
       .report = no_memory_input,
       .console_output = stopped_at_input},
      {.title = "f6700_output_unit_record",
       .files = WITH_INPUT,
       .open_allocation = 3,
       .report = no_memory_output,
       .console_output = stopped_at_output},
      {.title = "f6700_output_stored_name",
       .files = WITH_INPUT,
       .open_allocation = 4,
       .report = no_memory_output,
       .console_output = stopped_at_output},
      {.title = "f6700_output_buffer",
       .files = WITH_INPUT,
       .open_allocation = 5,
       .report = no_memory_output,
       .console_output = stopped_at_output},

      // A failure while closing at process end, after an earlier one left the
      // output open: two reports, in order. The output's first block went out
      // during row 12; its last buffer (596 bytes) fails at close all.
      {.title = "close_all_fails_after_a_read_failure",
       .files = {{INPUT, grid_file(rows_missing(20))}},
       .faults = {output_write(1, SysError::device_full)},
       .report =
           end_of_file + "\r\nrun-time error F6422: CLOSE(KOLBASCE.94)\r\n- no space left on device\r\n",
       .console_output = stopped_after_opens,
       .output = first_blocks(1)},
  };
}

// Failing rows are shown by their title.
void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.title; }

class FailureReport : public ::testing::TestWithParam<FailureRow> {};

// Handles obtained from the system and not closed again.
std::set<platform::Handle> handles_left_open(const MemoryPlatform& system) {
  std::set<platform::Handle> open;
  for (const SysCall& call : system.calls()) {
    const bool opened = call.op == SysOp::open_existing || call.op == SysOp::create_exclusive;
    if (opened && call.error == SysError::none) open.insert(call.handle);
    if (call.op == SysOp::close) open.erase(call.handle);
  }
  return open;
}

TEST_P(FailureReport, ReportsExitsAndKeepsWhatWasWritten) {
  const FailureRow& row = GetParam();
  MemoryPlatform system;
  for (const FileSpec& file : row.files) system.add_file(file.name, file.bytes, file.read_only);
  for (const std::string& directory : row.directories) system.add_directory(directory);
  switch (row.console) {
    case ConsoleKind::file: system.set_stdin(row.typed); break;
    case ConsoleKind::terminal_input: system.add_terminal_line(row.typed); break;
    case ConsoleKind::shared_terminal:
      system.set_terminals(true, true);
      system.add_terminal_line(row.typed);
      break;
  }
  for (const Fault& fault : row.faults) system.add_fault(fault);
  if (row.open_allocation >= 0) {
    static const std::vector<int> allocations = open_allocations();
    system.add_fault(
        Fault{.op = SysOp::allocate, .skip = allocations.at(static_cast<std::size_t>(row.open_allocation))});
  }
  const bool output_was_there = system.has_file(row.output_name);
  const std::size_t files_before = system.file_count();

  EXPECT_EQ(run_grid2asc(system), 1);
  EXPECT_EQ(system.stderr_text(), row.report);
  EXPECT_EQ(system.stdout_text(), row.console_output);

  if (row.output) {
    ASSERT_TRUE(system.has_file(row.output_name));
    EXPECT_EQ(system.file_text(row.output_name), *row.output);
  } else {
    EXPECT_FALSE(system.has_file(row.output_name));
  }
  // The files given stay as they were, and the output is the only file the
  // run may have made.
  for (const FileSpec& file : row.files) EXPECT_EQ(system.file_text(file.name), file.bytes) << file.name;
  const bool output_made = row.output && !output_was_there;
  EXPECT_EQ(system.file_count(), files_before + (output_made ? 1 : 0));
  // Only a file the run created is ever written to.
  std::set<platform::Handle> created;
  for (const SysCall& call : system.calls()) {
    if (call.op == SysOp::create_exclusive && call.error == SysError::none) created.insert(call.handle);
    if (call.op == SysOp::write && call.handle >= platform::FIRST_FILE_HANDLE) {
      EXPECT_EQ(created.count(call.handle), 1U) << "a write to handle " << call.handle;
    }
  }

  // The console's pending line end reaches standard output after the
  // report, and nothing else does.
  const std::vector<SysCall>& calls = system.calls();
  std::size_t first_report = calls.size();
  for (std::size_t i = 0; i < calls.size() && first_report == calls.size(); ++i) {
    if (calls[i].op == SysOp::write && calls[i].handle == platform::STDERR_HANDLE) first_report = i;
  }
  std::vector<std::string> after_report;
  for (std::size_t i = first_report; i < calls.size(); ++i) {
    if (calls[i].op == SysOp::write && calls[i].handle == platform::STDOUT_HANDLE)
      after_report.push_back(calls[i].data);
  }
  EXPECT_EQ(after_report, std::vector<std::string>{"\r\n"});

  // Process end closed every file and gave back all memory.
  EXPECT_TRUE(handles_left_open(system).empty());
  EXPECT_EQ(system.live_allocations(), 0U);
}

INSTANTIATE_TEST_SUITE_P(EveryConditionOfTheRun, FailureReport, ::testing::ValuesIn(failure_rows()),
                         [](const auto& tested) { return std::string(tested.param.title); });

// The fixture's own ground: the grid converts to FULL_OUTPUT, in the writes
// the rows above count on.
TEST(FailureReportGround, TheGridConvertsToTheExpectedBlocks) {
  MemoryPlatform system;
  prepare_run(system, INPUT, grid(), "KOLBANDE.94\r\n");
  ASSERT_EQ(run_grid2asc(system), 0);
  EXPECT_EQ(system.file_text(OUTPUT), FULL_OUTPUT);
  std::vector<std::size_t> sizes;
  for (const std::string& data : system.writes_to(OUTPUT_HANDLE)) sizes.push_back(data.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1024, 1024, 1024, 28}));
  EXPECT_EQ(system.calls_of(SysOp::read, INPUT_HANDLE).size(), 82U);
}

// The input was only read: a failing close of it loses nothing and is not
// reported, after a normal run or after a failure alike.
TEST(InputCloseFailure, IsNotReported) {
  for (const bool rows_all_there : {true, false}) {
    SCOPED_TRACE(rows_all_there ? "normal run" : "rows missing");
    MemoryPlatform system;
    prepare_run(system, INPUT, rows_all_there ? grid() : rows_missing(20), "KOLBANDE.94\r\n");
    system.add_fault(Fault{.op = SysOp::close, .error = SysError::other, .handle = INPUT_HANDLE});
    EXPECT_EQ(run_grid2asc(system), rows_all_there ? 0 : 1);
    EXPECT_EQ(
        system.stderr_text(),
        rows_all_there ? "" : "\r\nrun-time error F6501: READ(KOLBANDE.94)\r\n- end of file encountered\r\n");
    EXPECT_EQ(system.file_text(OUTPUT), rows_all_there ? FULL_OUTPUT : HEADER + rows(20));
    EXPECT_EQ(system.live_allocations(), 0U);
  }
}

// Close all after a failure: units in table order, the one whose close
// failed closed again with nothing left to write, its file kept, and the
// console's line end last of all.
TEST(CloseAllAfterFailure, GoesOnClosingAndEndsTheConsoleLineLast) {
  MemoryPlatform system;
  prepare_run(system, INPUT, rows_missing(20), "KOLBANDE.94\r\n");
  system.add_fault(output_write(1, SysError::device_full));
  ASSERT_EQ(run_grid2asc(system), 1);

  std::vector<std::string> events;
  for (const SysCall& call : system.calls()) {
    if (call.op == SysOp::close) events.push_back("close " + std::to_string(call.handle));
    if (call.op == SysOp::write && call.handle == OUTPUT_HANDLE)
      events.push_back("write " + std::to_string(call.size));
    if (call.op == SysOp::write && call.handle == platform::STDERR_HANDLE &&
        call.data.find("F6422") != std::string::npos) {
      events.push_back("report " + call.data);
    }
    if (call.op == SysOp::write && call.handle == platform::STDOUT_HANDLE && call.data == "\r\n" &&
        !events.empty() && events.back().starts_with("close")) {
      events.push_back("console line end");
    }
    if (call.op == SysOp::remove_file) events.push_back("remove " + call.name);
  }
  // The first block during row 12; at process end the input (entry 1) is
  // closed, then the output's last 596 bytes fail, the closing starts over
  // and the output is closed with nothing more written.
  EXPECT_EQ(events, (std::vector<std::string>{"write 1024", "close 5", "write 596", "report F6422", "close 6",
                                              "console line end"}));
  EXPECT_EQ(system.file_text(OUTPUT), first_blocks(1));
}

}  // namespace
}  // namespace grid2asc::testing
