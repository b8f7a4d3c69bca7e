// Console line reads: one line of standard input into a 40-character field,
// from a file, a pipe and a terminal, with the end of input, the overlong
// terminal line, trailing Ctrl-Z and NUL bytes, and what stays buffered.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/call_lines.h"
#include "units/console_fixture.h"
#include "units/console_write.h"

namespace grid2asc::testing {
namespace {

using namespace std::string_literals;
using units::Condition;
using units::LayoutItem;

constexpr std::size_t FIELD_SIZE = 40;

// The field as the read must leave it: the text, then blanks up to 40.
std::string field_of(std::string_view text) {
  std::string field(text);
  field.resize(FIELD_SIZE, ' ');
  return field;
}

class ConsoleReadTest : public ConsoleTest {
 protected:
  // One console line read into a field that starts out as '#' bytes.
  std::optional<Condition> read_line() {
    std::array<unsigned char, FIELD_SIZE> field{};
    field.fill('#');
    const auto failure = failure_of([&] { units::console_line_read(runtime, field); });
    field_text.assign(field.begin(), field.end());
    return failure;
  }

  std::size_t stdin_reads() const { return system.calls_of(SysOp::read, platform::STDIN_HANDLE).size(); }

  std::vector<std::int64_t> stdin_seeks() const {
    std::vector<std::int64_t> offsets;
    for (const SysCall& call : system.calls_of(SysOp::seek, platform::STDIN_HANDLE)) {
      EXPECT_EQ(call.whence, platform::Whence::current);
      offsets.push_back(call.offset);
    }
    return offsets;
  }

  std::string field_text;
};

// --- One line, by its bytes ---------------------------------------------------------

struct LineCase {
  const char* title;
  std::vector<std::string> input;  // a file's bytes (joined), or the lines typed on a terminal
  std::string field;               // the field's text before its blank padding
  std::optional<Condition> failure = std::nullopt;
};

enum class Source { file, pipe, terminal };

void give_input(MemoryPlatform& system, Source source, const std::vector<std::string>& input) {
  if (source == Source::terminal) {
    system.set_terminals(true, false);
    for (const std::string& line : input) system.add_terminal_line(line);
    return;
  }
  std::string bytes;
  for (const std::string& part : input) bytes += part;
  system.set_stdin(bytes, source == Source::file);
}

const std::string LETTERS_46 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij";
const std::string FIRST_40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";

// The same bytes give the same field from a file and from a pipe.
const LineCase STREAM_CASES[] = {
    {"crlf_line", {"KOLBANDE.94\r\n"}, "KOLBANDE.94"},
    {"lf_only_line", {"KOLBANDE.94\n"}, "KOLBANDE.94"},
    {"last_line_without_line_end", {"KOLBANDE.94"}, "KOLBANDE.94"},
    {"empty_line", {"\r\n"}, ""},
    {"empty_lf_line_before_a_name", {"\nKOLBANDE.94\r\n"}, ""},
    {"line_over_40", {LETTERS_46 + "\r\n"}, FIRST_40},
    {"line_over_the_buffer_is_no_fault", {std::string(150, 'x') + "\r\n"}, std::string(40, 'x')},
    {"tab_kept", {"KOL\tBANDE.94\r\n"}, "KOL\tBANDE.94"},
    {"control_and_high_bytes_kept",
     {"A\x1b\xff\x7f"
      "B\r\n"},
     "A\x1b\xff\x7f"
     "B"},
    {"cr_inside_ends_the_field", {"KOLB\rANDE.94\r\n"}, "KOLB"},
    {"ctrl_z_inside_kept",
     {"KOL\x1a"
      "BANDE.94\r\n"},
     "KOL\x1a"
     "BANDE.94"},
    {"ctrl_z_after_the_line", {"KOLBANDE.94\r\n\x1a"}, "KOLBANDE.94"},
    {"nul_and_ctrl_z_after_the_line", {"KOLBANDE.94\r\n"s + '\0' + "\x1a"s + '\0'}, "KOLBANDE.94"},
    {"ctrl_z_after_a_name_without_line_end", {"KOLBANDE.94\x1a"}, "KOLBANDE.94"},
    {"empty_input", {}, "", Condition::end_of_file},
    {"only_ctrl_z", {"\x1a\x1a\x1a"}, "", Condition::end_of_file},
    {"only_nul", {"\0\0"s}, "", Condition::end_of_file},
    {"ctrl_z_before_crlf", {"\x1a\r\n"}, "", Condition::end_of_file},
    {"name_then_ctrl_z_before_crlf", {"KOLBANDE.94\x1a\r\n"}, "", Condition::end_of_file},
};

const LineCase TERMINAL_CASES[] = {
    {"crlf_line", {"KOLBANDE.94\r\n"}, "KOLBANDE.94"},
    {"lf_only_line", {"KOLBANDE.94\n"}, "KOLBANDE.94"},
    {"empty_line", {"\r\n"}, ""},
    {"line_over_40", {LETTERS_46 + "\r\n"}, FIRST_40},
    {"tab_kept", {"KOL\tBANDE.94\n"}, "KOL\tBANDE.94"},
    {"cr_inside_ends_the_field", {"KOLB\rANDE.94\r\n"}, "KOLB"},
    {"name_then_ctrl_z_without_line_end", {"KOLBANDE.94\x1a"}, "KOLBANDE.94"},
    {"nul_at_the_end", {"KOLBANDE.94\r\n"s + '\0'}, "KOLBANDE.94"},
    {"line_filling_the_buffer_with_its_lf", {std::string(131, 'a') + "\n"}, std::string(40, 'a')},
    // 132 bytes delivered, the last a Ctrl-Z: dropped, so the buffer is not full.
    {"full_read_ending_in_ctrl_z", {std::string(131, 'a') + "\x1a"}, std::string(40, 'a')},
    // The end-of-input rule looks at the third-last byte: Ctrl-Z LF is an
    // ordinary line holding a Ctrl-Z.
    {"ctrl_z_before_lf_alone", {"\x1a\n"}, "\x1a"},
    {"ctrl_z_before_crlf", {"\x1a\r\n"}, "", Condition::end_of_file},
    {"name_then_ctrl_z_before_crlf", {"KOLBANDE.94\x1a\r\n"}, "", Condition::end_of_file},
    {"ctrl_z_alone", {"\x1a"}, "", Condition::end_of_file},
    {"end_of_input", {}, "", Condition::end_of_file},
    {"line_of_132_without_lf", {std::string(132, 'a') + "\n"}, "", Condition::overlong_terminal_line},
    {"line_of_200", {std::string(200, 'a') + "\r\n"}, "", Condition::overlong_terminal_line},
};

void check_line(const LineCase& c, Source source) {
  OwnConsole own([&](MemoryPlatform& memory) { give_input(memory, source, c.input); });
  std::array<unsigned char, FIELD_SIZE> field{};
  field.fill('#');
  EXPECT_EQ(failure_of([&] { units::console_line_read(own.runtime, field); }), c.failure);
  if (c.failure) {
    EXPECT_EQ(own.runtime.statement, units::StatementKind::read);
    EXPECT_EQ(own.runtime.current_name.view(), "CON");
    EXPECT_EQ(own.runtime.console.input_side().end_of_input, *c.failure == Condition::end_of_file);
  } else {
    EXPECT_EQ(std::string(field.begin(), field.end()), field_of(c.field));
  }
  // Nothing of a console line read goes to standard output here.
  EXPECT_EQ(own.system.stdout_text(), "");
}

TEST(ConsoleLineRead, FromAFile) {
  for (const LineCase& c : STREAM_CASES) {
    SCOPED_TRACE(c.title);
    check_line(c, Source::file);
  }
}

TEST(ConsoleLineRead, FromAPipe) {
  for (const LineCase& c : STREAM_CASES) {
    SCOPED_TRACE(c.title);
    check_line(c, Source::pipe);
  }
}

TEST(ConsoleLineRead, FromATerminal) {
  for (const LineCase& c : TERMINAL_CASES) {
    SCOPED_TRACE(c.title);
    check_line(c, Source::terminal);
  }
}

// --- What a read leaves behind --------------------------------------------------------

TEST_F(ConsoleReadTest, FromAFileWhatFollowsTheFirstLineStaysInTheBuffer) {
  system.set_stdin("FIRST\r\nSECOND\nTHIRD");
  set_up_console();
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("FIRST"));
  ASSERT_EQ(system.calls_of(SysOp::read).size(), 1U);
  EXPECT_EQ(system.calls_of(SysOp::read)[0].size, 132U);
  EXPECT_EQ(system.calls_of(SysOp::read)[0].result, 19U);

  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("SECOND"));
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("THIRD"));
  EXPECT_EQ(stdin_reads(), 1U);

  EXPECT_EQ(read_line(), Condition::end_of_file);
  EXPECT_EQ(stdin_reads(), 2U);
}

TEST_F(ConsoleReadTest, FromAFileTheRestOfALongLineIsPassedOver) {
  system.set_stdin(std::string(300, 'x') + "\r\nNEXT\r\n");
  set_up_console();
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, std::string(40, 'x'));
  EXPECT_EQ(stdin_reads(), 3U);  // 132 + 132 + the last 44 bytes
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("NEXT"));
  EXPECT_EQ(stdin_reads(), 3U);
}

TEST_F(ConsoleReadTest, FromAFileAFullBufferWithoutLineEndAtTheEndOfInputIsEndOfInput) {
  // Only a read of fewer than 132 bytes gets an LF appended; the line of a
  // full buffer goes on in the next read, which finds nothing.
  system.set_stdin("KOLBANDE.94" + std::string(121, ' '));
  set_up_console();
  EXPECT_EQ(read_line(), Condition::end_of_file);
  EXPECT_EQ(stdin_reads(), 2U);
}

TEST_F(ConsoleReadTest, FromATerminalTheRestOfTheTypedLineIsDiscarded) {
  system.add_terminal_line(LETTERS_46 + "\r\n");
  system.add_terminal_line("SECOND\r\n");
  set_up_console();
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, FIRST_40);
  EXPECT_EQ(stdin_reads(), 1U);  // one system read per typed line
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("SECOND"));
  EXPECT_EQ(stdin_reads(), 2U);
}

TEST_F(ConsoleReadTest, FromATerminalWhatAReadDeliveredAfterTheLineIsDiscardedToo) {
  // A terminal that hands over more than one line in a read (pasted text
  // on a terminal without line editing): the buffer is emptied all the same.
  system.add_terminal_line("FIRST\r\nSECOND\r\n");
  system.add_terminal_line("THIRD\r\n");
  set_up_console();
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("FIRST"));
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("THIRD"));
}

TEST_F(ConsoleReadTest, FromATerminalTheRestOfAnOverlongLineIsDroppedBeforeTheFailure) {
  // The terminal hands the line of 300 over in reads of at most 132 bytes;
  // everything up to its line end is read, nothing after it.
  system.add_terminal_line(std::string(290, 'x') + "echo rest\r\n");
  system.add_terminal_line("NEXT\r\n");
  set_up_console();
  EXPECT_EQ(read_line(), Condition::overlong_terminal_line);
  EXPECT_EQ(stdin_reads(), 3U);
  std::array<unsigned char, 132> next{};
  const auto result = system.read(platform::STDIN_HANDLE, next.data(), next.size());
  EXPECT_EQ(std::string(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(result.count)), "NEXT\r\n");
}

TEST_F(ConsoleReadTest, FromATerminalALineOf132EndedByCtrlDFailsWithoutWaitingForMore) {
  // Ctrl-D ends the typed line without a line end: the terminal holds
  // nothing more of it, and the next line is the user's next command.
  for (const std::size_t typed : {std::size_t{132}, std::size_t{264}}) {
    SCOPED_TRACE(typed);
    OwnConsole own([&](MemoryPlatform& memory) {
      memory.add_terminal_line(std::string(typed, 'a'));
      memory.add_terminal_line("echo next\n");
    });
    std::array<unsigned char, FIELD_SIZE> field{};
    EXPECT_EQ(failure_of([&] { units::console_line_read(own.runtime, field); }),
              Condition::overlong_terminal_line);
    std::array<unsigned char, 132> next{};
    const auto result = own.system.read(platform::STDIN_HANDLE, next.data(), next.size());
    EXPECT_EQ(std::string(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(result.count)),
              "echo next\n");
  }
}

TEST_F(ConsoleReadTest, AnEmptyFieldFromATerminalStillTakesOneLine) {
  system.add_terminal_line("THROWN AWAY\r\n");
  system.add_terminal_line("KEPT\r\n");
  set_up_console();
  ASSERT_NO_THROW(units::console_line_read(runtime, std::span<unsigned char>{}));
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("KEPT"));
}

// --- Trailing Ctrl-Z and NUL: delivered again where standard input can seek ---------

TEST_F(ConsoleReadTest, TrailingFillBytesOfAFileAreDeliveredAgain) {
  system.set_stdin("KOLBANDE.94\r\n"s + '\0' + "\x1a");
  set_up_console();
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("KOLBANDE.94"));
  EXPECT_EQ(stdin_seeks(), (std::vector<std::int64_t>{-2}));

  // The next read gets the two bytes again, keeps none: end of input.
  EXPECT_EQ(read_line(), Condition::end_of_file);
  const auto reads = system.calls_of(SysOp::read, platform::STDIN_HANDLE);
  ASSERT_EQ(reads.size(), 2U);
  EXPECT_EQ(reads[1].result, 2U);
  EXPECT_EQ(stdin_seeks(), (std::vector<std::int64_t>{-2, -2}));
}

TEST_F(ConsoleReadTest, TrailingFillBytesOfAPipeAreLost) {
  system.set_stdin("KOLBANDE.94\x1a\x1a\x1a", false);
  set_up_console();
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("KOLBANDE.94"));
  const auto seeks = system.calls_of(SysOp::seek, platform::STDIN_HANDLE);
  ASSERT_EQ(seeks.size(), 1U);
  EXPECT_EQ(seeks[0].offset, -3);
  EXPECT_EQ(seeks[0].error, platform::SysError::invalid);

  EXPECT_EQ(read_line(), Condition::end_of_file);
  EXPECT_EQ(system.calls_of(SysOp::read, platform::STDIN_HANDLE)[1].result, 0U);
}

TEST_F(ConsoleReadTest, NoSeekWhenNothingIsDropped) {
  system.set_stdin(
      "KOL\x1a"
      "BANDE.94\r\n");
  set_up_console();
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(stdin_seeks(), std::vector<std::int64_t>{});
}

TEST_F(ConsoleReadTest, AFailedReadIsAReadError) {
  system.set_stdin("KOLBANDE.94\r\n");
  system.add_fault(
      Fault{.op = SysOp::read, .error = platform::SysError::other, .handle = platform::STDIN_HANDLE});
  set_up_console();
  EXPECT_EQ(read_line(), Condition::read_error);
  EXPECT_EQ(runtime.statement, units::StatementKind::read);
  EXPECT_EQ(runtime.current_name.view(), "CON");
}

// --- The pending line end and the two configurations ---------------------------------

constexpr std::array PROMPT_LAYOUT{LayoutItem::text(" Enter name: ")};
constexpr std::array NEXT_LAYOUT{LayoutItem::text(" next")};

TEST_F(ConsoleReadTest, SharedConnectionEndsThePromptLineBeforeItWaits) {
  system.set_terminals(true, true);
  system.add_terminal_line("NAME\r\n");
  set_up_console();
  ASSERT_TRUE(runtime.console.is_shared());
  units::console_write(runtime, PROMPT_LAYOUT);
  // The record's characters are still in the shared buffer: they must not
  // be taken as input.
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("NAME"));
  EXPECT_FALSE(runtime.console.line_pending());

  units::console_write(runtime, NEXT_LAYOUT);
  EXPECT_EQ(console_calls(system), (Writes{"Enter name: ", "\r\n", "R", "next"}));
}

TEST_F(ConsoleReadTest, SeparateConnectionsLeaveThePendingLineToTheNextRecord) {
  struct Config {
    const char* title;
    bool stdin_terminal;
    bool stdout_terminal;
  };
  for (const Config config :
       {Config{"stdin a terminal, stdout a file", true, false},
        Config{"stdin a file, stdout a terminal", false, true}, Config{"neither a terminal", false, false}}) {
    SCOPED_TRACE(config.title);
    OwnConsole own([&config](MemoryPlatform& memory) {
      memory.set_terminals(config.stdin_terminal, config.stdout_terminal);
      if (config.stdin_terminal) {
        memory.add_terminal_line("NAME\r\n");
      } else {
        memory.set_stdin("NAME\r\n");
      }
    });
    ASSERT_FALSE(own.runtime.console.is_shared());
    units::console_write(own.runtime, PROMPT_LAYOUT);
    std::array<unsigned char, FIELD_SIZE> field{};
    units::console_line_read(own.runtime, field);
    EXPECT_EQ(std::string(field.begin(), field.end()), field_of("NAME"));
    EXPECT_TRUE(own.runtime.console.line_pending());
    units::console_write(own.runtime, NEXT_LAYOUT);
    EXPECT_EQ(console_calls(own.system), (Writes{"Enter name: ", "R", "\r\n", "next"}));
  }
}

TEST_F(ConsoleReadTest, AFailingCrLfBeforeTheReadIsLost) {
  system.set_terminals(true, true);
  system.add_terminal_line("NAME\r\n");
  set_up_console();
  units::console_write(runtime, PROMPT_LAYOUT);
  system.add_fault(
      Fault{.op = SysOp::write, .error = platform::SysError::device_full, .handle = platform::STDOUT_HANDLE});
  ASSERT_EQ(read_line(), std::nullopt);
  EXPECT_EQ(field_text, field_of("NAME"));
  EXPECT_EQ(console_calls(system), (Writes{"Enter name: ", "\r\n", "R"}));
  EXPECT_EQ(system.stdout_text(), "Enter name: ");
}

TEST_F(ConsoleReadTest, SharedConnectionKeepsTheLinePendingWhenTheReadFails) {
  system.set_terminals(true, true);
  system.add_terminal_line(std::string(200, 'a') + "\r\n");
  set_up_console();
  units::console_write(runtime, PROMPT_LAYOUT);
  EXPECT_EQ(read_line(), Condition::overlong_terminal_line);
  EXPECT_TRUE(runtime.console.line_pending());
  units::console_close(runtime);
  // Two reads: the line's first 132 bytes and its rest.
  EXPECT_EQ(console_calls(system), (Writes{"Enter name: ", "\r\n", "R", "R", "\r\n"}));
}

}  // namespace
}  // namespace grid2asc::testing
