// The console line read on arbitrary standard input.
//
// The first byte chooses what standard input is: a terminal (bit 0) or a
// file (seekable, bit 1) or pipe; whether standard output is a terminal too
// (bit 2), which makes one shared connection when input is one; whether the
// terminal's lines are split after each LF (bit 3) or typed as one; and
// whether a second line read follows the first (bit 4). The other bytes are
// the input. Each read fills a 40-byte field or fails with one of the
// console's own conditions; the field never holds a line end, and what it
// holds before its blank padding comes straight from the input.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "support/memory_platform.h"
#include "units/console.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::fuzzing {
namespace {

constexpr std::size_t FIELD_SIZE = 40;

struct Options {
  bool input_is_terminal = false;
  bool seekable = false;
  bool output_is_terminal = false;
  bool split_lines = false;
  bool second_read = false;
};

Options options_from(std::uint8_t byte) {
  return {(byte & 1U) != 0, (byte & 2U) != 0, (byte & 4U) != 0, (byte & 8U) != 0, (byte & 16U) != 0};
}

void script_input(testing::MemoryPlatform& system, const Options& options, std::string_view input) {
  system.set_terminals(options.input_is_terminal, options.output_is_terminal);
  if (!options.input_is_terminal) {
    system.set_stdin(input, options.seekable);
    return;
  }
  if (!options.split_lines) {
    if (!input.empty()) system.add_terminal_line(input);
    return;
  }
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::size_t length = end == std::string_view::npos ? input.size() : end + 1;
    system.add_terminal_line(input.substr(0, length));
    input.remove_prefix(length);
  }
}

bool allowed_failure(units::Condition condition) {
  return condition == units::Condition::overlong_terminal_line || condition == units::Condition::read_error ||
         condition == units::Condition::end_of_file;
}

void check_field(const std::array<unsigned char, FIELD_SIZE>& field, const Options& options,
                 std::string_view input) {
  FUZZ_CHECK(
      std::none_of(field.begin(), field.end(), [](unsigned char c) { return c == '\r' || c == '\n'; }));
  // A pipe loses the NUL and Ctrl-Z bytes that end a read, so only a file
  // or a terminal gives the line's bytes without a gap.
  if (options.input_is_terminal || options.seekable) {
    std::string_view text(reinterpret_cast<const char*>(field.data()), field.size());
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    FUZZ_CHECK(input.find(text) != std::string_view::npos);
  }
}

}  // namespace
}  // namespace grid2asc::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grid2asc;
  using namespace grid2asc::fuzzing;
  if (size == 0) return 0;
  const Options options = options_from(data[0]);
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  testing::MemoryPlatform system;
  script_input(system, options, input);
  {
    units::Runtime runtime(system);
    units::console_set_up(runtime);
    const int reads = options.second_read ? 2 : 1;
    for (int i = 0; i < reads; ++i) {
      std::array<unsigned char, FIELD_SIZE> field;
      field.fill(0);
      try {
        units::console_line_read(runtime, field);
      } catch (const units::RunFailure& failure) {
        FUZZ_CHECK(allowed_failure(failure.condition()));
        break;
      }
      check_field(field, options, input);
    }
  }
  FUZZ_CHECK(system.live_allocations() == 0);
  FUZZ_CHECK(system.stderr_text().empty());
  return 0;
}
