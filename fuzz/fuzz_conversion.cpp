// The whole program on arbitrary bytes as the binary grid file.
//
// The typed name is always KOLBANDE.94 and the input is whatever the fuzzer
// makes of the file. What the run must do is fixed by the bytes alone, so
// the target works it out on its own from the header's counts and the file's
// length, and checks the exit status, the console and error streams, the
// output file byte for byte, the system calls on both files and that no
// memory is left live. The file's length bounds the run: a row beyond the
// last whole record fails at once, whatever row_count announces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fields/field_format.h"
#include "fuzz_check.h"
#include "support/memory_platform.h"
#include "support/program_run.h"
#include "units/condition.h"

namespace grid2asc::fuzzing {
namespace {

using testing::MemoryPlatform;
using testing::SysOp;

constexpr std::size_t RECORD_LENGTH = 1848;
constexpr std::size_t MAX_ROW_VALUES = 461;
constexpr std::string_view INPUT = "KOLBANDE.94";
constexpr std::string_view OUTPUT = "KOLBASCE.94";
constexpr std::string_view TYPED = "KOLBANDE.94\n";

// What standard output holds once both files are open, and what follows it.
const std::string OPENED_DIALOGUE = std::string(
                                        "Enter UNFORMATTED (binary) input grid file name: \r\n"
                                        "[options: KOLBANDE.94, KOLBANDC.94, KOLBANDW.94]\r\n"
                                        "Opened UNFORMATTED (input) file - KOLBANDE.94")
                                        .append(29, ' ')
                                        .append("\r\nOpened ASCII (output) file - KOLBASCE.94")
                                        .append(29, ' ');
constexpr std::string_view NORMAL_END = "\r\nNormal end -stop\r\nStop - Program terminated.\r\n\r\n";
constexpr std::string_view FAILED_END = "\r\n";

std::uint32_t word_at(const std::uint8_t* data, std::size_t offset) {
  return static_cast<std::uint32_t>(data[offset]) | static_cast<std::uint32_t>(data[offset + 1]) << 8 |
         static_cast<std::uint32_t>(data[offset + 2]) << 16 |
         static_cast<std::uint32_t>(data[offset + 3]) << 24;
}

std::int32_t int_at(const std::uint8_t* data, std::size_t offset) {
  return static_cast<std::int32_t>(word_at(data, offset));
}

// The run the bytes call for.
struct Expected {
  int status = 0;
  units::Condition failure = units::Condition::end_of_file;  // when status is 1
  bool header_written = false;
  std::size_t rows_written = 0;
  std::size_t values_per_row = 0;
};

Expected expected_run(const std::uint8_t* data, std::size_t size) {
  Expected run;
  const std::size_t records = size / RECORD_LENGTH;
  if (records == 0) {
    run.status = 1;
    return run;
  }
  run.header_written = true;
  const std::int32_t col_count = int_at(data, 64);
  const std::int32_t row_count = int_at(data, 68);
  run.values_per_row = col_count > 0 ? static_cast<std::size_t>(col_count) : 0;
  if (row_count <= 0) return run;
  const auto rows = static_cast<std::size_t>(row_count);
  if (run.values_per_row > MAX_ROW_VALUES) {
    run.status = 1;
    run.failure = records >= 2 ? units::Condition::list_longer_than_record : units::Condition::end_of_file;
    return run;
  }
  run.rows_written = std::min(rows, records - 1);
  if (run.rows_written < rows) run.status = 1;
  return run;
}

// Bytes per row in the output: 12 per value and a line end per six values
// or part of six; a row without values is an empty line.
std::size_t row_size(std::size_t n) { return n == 0 ? 2 : 12 * n + 2 * ((n + 5) / 6); }

void append_real(std::string& text, std::uint32_t bits, int decimals) {
  char field[12];
  fields::format_fixed_field(bits, 12, decimals, field);
  text.append(field, sizeof field);
}

void append_integer(std::string& text, std::int32_t value) {
  char field[4];
  fields::format_integer_field(value, 4, field);
  text.append(field, sizeof field);
}

// The output file: the header lines and the rows converted, each field
// taken from its own place in the input.
std::string expected_output(const std::uint8_t* data, const Expected& run) {
  std::string text;
  if (!run.header_written) return text;
  text.append(OUTPUT);
  text.append(reinterpret_cast<const char*>(data) + OUTPUT.size(), 64 - OUTPUT.size());
  text.append("\r\n");
  for (std::size_t offset = 64; offset < 76; offset += 4) append_integer(text, int_at(data, offset));
  for (std::size_t offset = 76; offset < 96; offset += 4) append_real(text, word_at(data, offset), 5);
  text.append("\r\n");
  for (std::size_t row = 1; row <= run.rows_written; ++row) {
    const std::size_t record = row * RECORD_LENGTH;
    for (std::size_t i = 0; i < run.values_per_row; ++i) {
      append_real(text, word_at(data, record + 4 + 4 * i), 6);
      if (i % 6 == 5 || i + 1 == run.values_per_row) text.append("\r\n");
    }
    if (run.values_per_row == 0) text.append("\r\n");
  }
  return text;
}

std::string expected_report(units::Condition failure) {
  return std::string("\r\nrun-time error F")
      .append(std::to_string(units::error_number(failure)))
      .append(": READ(")
      .append(INPUT)
      .append(")\r\n- ")
      .append(units::cause_text(failure))
      .append("\r\n");
}

platform::Handle opened_handle(const MemoryPlatform& system, SysOp op, std::string_view name) {
  for (const testing::SysCall& call : system.calls()) {
    if (call.op == op && call.name == name && call.error == platform::SysError::none) return call.handle;
  }
  return -1;
}

// Every record read is one read of 1024 bytes and one of 824, in record
// order, with no repositioning; every write to the output but the last
// hands over 1024 bytes.
void check_system_calls(const MemoryPlatform& system, const Expected& run, std::size_t output_size) {
  const platform::Handle input = opened_handle(system, SysOp::open_existing, INPUT);
  const platform::Handle output = opened_handle(system, SysOp::create_exclusive, OUTPUT);
  FUZZ_CHECK(input >= 0);
  FUZZ_CHECK(output >= 0);
  FUZZ_CHECK(system.calls_of(SysOp::seek, input).empty());

  if (run.status == 0) {
    const std::vector<testing::SysCall> reads = system.calls_of(SysOp::read, input);
    FUZZ_CHECK(reads.size() == 2 * (run.rows_written + 1));
    for (std::size_t i = 0; i < reads.size(); ++i) {
      FUZZ_CHECK(reads[i].size == (i % 2 == 0 ? 1024U : 824U));
      FUZZ_CHECK(reads[i].result == reads[i].size);
    }
  }

  const std::vector<std::string> writes = system.writes_to(output);
  FUZZ_CHECK(writes.size() == (output_size + 1023) / 1024);
  for (std::size_t i = 0; i + 1 < writes.size(); ++i) FUZZ_CHECK(writes[i].size() == 1024);

  // Both files closed, the input left as it was.
  FUZZ_CHECK(system.calls_of(SysOp::close, input).size() == 1);
  FUZZ_CHECK(system.calls_of(SysOp::close, output).size() == 1);
}

}  // namespace
}  // namespace grid2asc::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grid2asc::fuzzing;
  grid2asc::testing::MemoryPlatform system;
  system.add_file(std::string(INPUT), std::vector<unsigned char>(data, data + size));
  system.set_stdin(TYPED);

  const int status = grid2asc::testing::run_grid2asc(system);
  const Expected run = expected_run(data, size);

  FUZZ_CHECK(status == 0 || status == 1);
  FUZZ_CHECK(status == run.status);
  const std::string out = system.stdout_text();
  const std::string err = system.stderr_text();
  if (status == 0) {
    FUZZ_CHECK(err.empty());
    FUZZ_CHECK(out == OPENED_DIALOGUE + std::string(NORMAL_END));
  } else {
    FUZZ_CHECK(err.starts_with("\r\nrun-time error F"));
    FUZZ_CHECK(err == expected_report(run.failure));
    FUZZ_CHECK(out == OPENED_DIALOGUE + std::string(FAILED_END));
  }

  FUZZ_CHECK(system.has_file(std::string(OUTPUT)));
  const std::string output = system.file_text(std::string(OUTPUT));
  const std::size_t header_size = run.header_written ? 140 : 0;
  FUZZ_CHECK(output.size() == header_size + run.rows_written * row_size(run.values_per_row));
  FUZZ_CHECK(output == expected_output(data, run));

  const std::vector<unsigned char>& input = system.file(std::string(INPUT));
  FUZZ_CHECK(input.size() == size && std::equal(input.begin(), input.end(), data));
  check_system_calls(system, run, output.size());

  FUZZ_CHECK(system.live_allocations() == 0);
  // Two file buffers of 1024 bytes, two console buffers of 132, the records
  // and names: the memory of a run does not depend on the file.
  FUZZ_CHECK(system.peak_allocated_bytes() < 4096);
  return 0;
}
