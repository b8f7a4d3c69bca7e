// The blank-name fallback: the next command-line argument, or the file-name
// prompt on the console until a non-blank name is typed.
#include "units/blank_name_fallback.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/console_texts.h"
#include "units/console_fixture.h"
#include "units/console_write.h"

namespace grid2asc::testing {
namespace {

using namespace std::string_literals;
using units::Condition;
using units::LayoutItem;

// The three writes of one file-name prompt for unit 11.
Writes prompts(int count, const Writes& in_front = {}) {
  Writes writes = in_front;
  for (int i = 0; i < count; ++i) writes.insert(writes.end(), {FILE_PROMPT, "11", "? "});
  return writes;
}

constexpr std::array RECORD_LAYOUT{LayoutItem::text(" [options]")};

class BlankNameFallback : public ConsoleTest {
 protected:
  // As the open calls it: with `open_name` empty.
  std::optional<Condition> fall_back(std::int16_t unit = 11) {
    runtime.open_name.set({});
    return failure_of([&] { units::blank_name_fallback(runtime, unit); });
  }
  std::string open_name() const { return std::string(runtime.open_name.view()); }
  void leave_line_pending() {
    units::console_write(runtime, RECORD_LAYOUT);
    system.clear_log();
  }
};

// --- The command-line argument --------------------------------------------------------

struct ArgumentCase {
  const char* title;
  std::string argument;
  std::string name;
};

TEST_F(BlankNameFallback, ANonBlankArgumentIsTakenAndNothingIsWritten) {
  const ArgumentCase cases[] = {
      {"plain", "KOLBANDE.94", "KOLBANDE.94"},
      {"blanks_trimmed_inner_kept", "  my grid.94  ", "my grid.94"},
      {"tabs_kept", "\tgrid\t", "\tgrid\t"},
      {"first_80_characters", std::string(80, 'a') + "bcdef", std::string(80, 'a')},
      {"cut_at_80_then_trimmed", "  " + std::string(78, 'a') + "   tail", std::string(78, 'a')},
  };
  set_up_console();
  leave_line_pending();
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.title);
    runtime.arguments = {c.argument};
    runtime.next_argument = 1;
    ASSERT_EQ(fall_back(), std::nullopt);
    EXPECT_EQ(open_name(), c.name);
    EXPECT_EQ(runtime.next_argument, 2);
  }
  EXPECT_TRUE(system.calls().empty()) << "no system call at all";
  EXPECT_TRUE(runtime.console.line_pending());
}

TEST_F(BlankNameFallback, EachFallbackTakesTheNextArgumentUntilNoneIsLeft) {
  runtime.arguments = {"FIRST", "SECOND"};
  system.add_terminal_line("TYPED\n");
  set_up_console();
  ASSERT_EQ(fall_back(), std::nullopt);
  EXPECT_EQ(open_name(), "FIRST");
  ASSERT_EQ(fall_back(), std::nullopt);
  EXPECT_EQ(open_name(), "SECOND");
  EXPECT_EQ(stdout_writes(), Writes{});
  ASSERT_EQ(fall_back(), std::nullopt);
  EXPECT_EQ(open_name(), "TYPED");
  EXPECT_EQ(runtime.next_argument, 3);  // never advanced past the arguments
  EXPECT_EQ(stdout_writes(), prompts(1));
}

TEST_F(BlankNameFallback, ABlankArgumentIsUsedUpAndThePromptFollowsWithoutCrLf) {
  runtime.arguments = {"   ", "NEXT"};
  system.add_terminal_line("TYPED\r\n");
  set_up_console();
  leave_line_pending();
  ASSERT_EQ(fall_back(), std::nullopt);
  EXPECT_EQ(open_name(), "TYPED");
  EXPECT_EQ(runtime.next_argument, 2);
  EXPECT_EQ(stdout_writes(), prompts(1));
  EXPECT_TRUE(runtime.console.line_pending());
}

// --- The prompt -------------------------------------------------------------------------

TEST_F(BlankNameFallback, WithNoArgumentLeftAPendingLineIsEndedFirst) {
  system.add_terminal_line("NAME\r\n");
  set_up_console();
  leave_line_pending();
  ASSERT_EQ(fall_back(), std::nullopt);
  EXPECT_EQ(stdout_writes(), prompts(1, {"\r\n"}));
  // Neither the prompt nor the reply changes the pending line.
  EXPECT_TRUE(runtime.console.line_pending());
}

TEST_F(BlankNameFallback, TheNextRecordStillBeginsWithItsLineEnd) {
  system.add_terminal_line("NAME\r\n");
  set_up_console();
  leave_line_pending();
  ASSERT_EQ(fall_back(), std::nullopt);
  system.clear_log();
  units::console_write(runtime, RECORD_LAYOUT);
  EXPECT_EQ(stdout_writes(), (Writes{"\r\n", "[options]"}));
}

TEST_F(BlankNameFallback, WithNoLinePendingThePromptComesAlone) {
  system.set_terminals(true, true);
  system.add_terminal_line("NAME\r\n");
  set_up_console();
  ASSERT_EQ(fall_back(), std::nullopt);
  EXPECT_EQ(stdout_writes(), prompts(1));
  EXPECT_FALSE(runtime.console.line_pending());
}

TEST_F(BlankNameFallback, TheUnitNumberIsWrittenInDecimal) {
  const std::pair<std::int16_t, std::string> cases[] = {{11, "11"}, {0, "0"},         {7, "7"},
                                                        {-5, "-5"}, {32767, "32767"}, {-32768, "-32768"}};
  set_up_console();
  for (const auto& [unit, digits] : cases) {
    SCOPED_TRACE(digits);
    system.add_terminal_line("NAME\n");
    system.clear_log();
    ASSERT_EQ(fall_back(unit), std::nullopt);
    EXPECT_EQ(stdout_writes(), (Writes{FILE_PROMPT, digits, "? "}));
  }
}

// --- The reply ----------------------------------------------------------------------------

enum class Source { terminal, file, pipe };

struct ReplyCase {
  const char* title;
  std::vector<std::string> replies;  // typed lines, one per reply read
  std::string name;
  int prompts_written;
};

TEST_F(BlankNameFallback, TheReplyLosesItsLineEndAndItsBlanks) {
  const ReplyCase cases[] = {
      {"crlf", {"KOLBANDE.94\r\n"}, "KOLBANDE.94", 1},
      {"lf_alone", {"KOLBANDE.94\n"}, "KOLBANDE.94", 1},
      {"abc_lf_keeps_its_c", {"abc\n"}, "abc", 1},
      // A line ended by Ctrl-D keeps no line end, and the terminal holds
      // nothing more of it: the next line typed is the next prompt's.
      {"no_line_end_loses_two", {"KOLBANDE.94", "REST\n"}, "KOLBANDE.", 1},
      {"blanks_trimmed", {"  my grid.94  \r\n"}, "my grid.94", 1},
      {"tab_kept", {"\tgrid\r\n"}, "\tgrid", 1},
      {"ctrl_z_after_the_line_end", {"KOLBANDE.94\r\n\x1a"}, "KOLBANDE.94", 1},
      {"nul_and_ctrl_z_then_no_line_end", {"KOLBANDE.94\x1a"s + '\0', "\n"}, "KOLBANDE.", 1},
      {"81_bytes_without_line_end", {std::string(88, 'x') + "\r\n"}, std::string(79, 'x'), 1},
      {"80_characters_and_lf", {std::string(80, 'x') + "\n"}, std::string(80, 'x'), 1},
      {"79_characters_and_crlf", {std::string(79, 'x') + "\r\n"}, std::string(79, 'x'), 1},
      {"empty_line_repeats", {"\r\n", "NAME\r\n"}, "NAME", 2},
      {"blank_line_repeats", {"     \n", "NAME\n"}, "NAME", 2},
      {"one_byte_repeats", {"a", "NAME\n"}, "NAME", 2},
      {"two_bytes_repeat", {"ab", "NAME\n"}, "NAME", 2},
      {"repeats_until_a_name", {"\n", "  \r\n", "NAME\n", "NOT READ\n"}, "NAME", 3},
      {"control_bytes_kept", {"\x1a\x01\n"}, "\x1a\x01", 1},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.title);
    OwnConsole own([&c](MemoryPlatform& memory) {
      for (const std::string& reply : c.replies) memory.add_terminal_line(reply);
      memory.set_terminals(true, true);
    });
    ASSERT_NO_THROW(units::blank_name_fallback(own.runtime, 11));
    EXPECT_EQ(std::string(own.runtime.open_name.view()), c.name);
    EXPECT_EQ(own.stdout_writes(), prompts(c.prompts_written));
    // One reply read of 81 bytes for each prompt.
    std::size_t reply_reads = 0;
    for (const SysCall& read : own.system.calls_of(SysOp::read)) reply_reads += read.size == 81U ? 1 : 0;
    EXPECT_EQ(reply_reads, static_cast<std::size_t>(c.prompts_written));
  }
}

// What is left of an overlong reply line after the reply read, for the
// next read of standard input: nothing of the line from a terminal, the
// rest as it stands from a file or pipe.
TEST_F(BlankNameFallback, TheRestOfAnOverlongTypedReplyIsDroppedOnlyAtATerminal) {
  const std::string typed =
      "KOLBANDE.94" + std::string(70, ' ') + "echo rest" + std::string(300, '!') + "\r\n";
  struct Case {
    const char* title;
    Source source;
  };
  for (const Case c :
       {Case{"terminal", Source::terminal}, Case{"file", Source::file}, Case{"pipe", Source::pipe}}) {
    SCOPED_TRACE(c.title);
    OwnConsole own([&](MemoryPlatform& memory) {
      if (c.source == Source::terminal) {
        memory.set_terminals(true, true);
        memory.add_terminal_line(typed);
        memory.add_terminal_line("NEXT\r\n");
      } else {
        memory.set_stdin(typed + "NEXT\r\n", c.source == Source::file);
      }
    });
    ASSERT_NO_THROW(units::blank_name_fallback(own.runtime, 11));
    EXPECT_EQ(std::string(own.runtime.open_name.view()), "KOLBANDE.94");
    const std::string expected_next =
        c.source == Source::terminal ? "NEXT\r\n" : typed.substr(81) + "NEXT\r\n";
    std::string next(1024, '\0');
    const auto result =
        own.system.read(platform::STDIN_HANDLE, reinterpret_cast<unsigned char*>(next.data()), next.size());
    next.resize(result.count);
    EXPECT_EQ(next, expected_next);
  }
}

TEST_F(BlankNameFallback, TrailingFillBytesOfAFileReplyAreDeliveredAgain) {
  system.set_stdin("NAME\r\n\x1a\x1a");
  set_up_console();
  ASSERT_EQ(fall_back(), std::nullopt);
  EXPECT_EQ(open_name(), "NAME");
  const auto seeks = system.calls_of(SysOp::seek, platform::STDIN_HANDLE);
  ASSERT_EQ(seeks.size(), 1U);
  EXPECT_EQ(seeks[0].offset, -2);
  EXPECT_EQ(seeks[0].whence, platform::Whence::current);
}

TEST_F(BlankNameFallback, TheReplyIsNotTakenFromTheConsoleBuffer) {
  // The console line read takes 132 bytes: the blank line and 130 bytes of
  // the next. The reply read starts where the system left off.
  system.set_stdin("\r\n" + std::string(130, 'y') + "NAME\r\n");
  set_up_console();
  std::array<unsigned char, 40> field{};
  units::console_line_read(runtime, field);
  ASSERT_EQ(fall_back(), std::nullopt);
  EXPECT_EQ(open_name(), "NAME");
}

TEST_F(BlankNameFallback, FailingPromptWritesAreLost) {
  system.add_terminal_line("NAME\r\n");
  system.add_fault(Fault{.op = SysOp::write,
                         .persistent = true,
                         .error = platform::SysError::device_full,
                         .handle = platform::STDOUT_HANDLE});
  set_up_console();
  ASSERT_EQ(fall_back(), std::nullopt);
  EXPECT_EQ(open_name(), "NAME");
  EXPECT_EQ(stdout_writes(), prompts(1));
  EXPECT_EQ(system.stdout_text(), "");
}

// --- No reply -------------------------------------------------------------------------------

struct NoReplyCase {
  const char* title;
  void (*give_input)(MemoryPlatform&);
  Condition failure;
};

TEST_F(BlankNameFallback, AReadThatKeepsNoBytesEndsTheRunAsEndOfInput) {
  const NoReplyCase cases[] = {
      {"empty_file", [](MemoryPlatform& s) { s.set_stdin(""); }, Condition::end_of_file},
      {"empty_pipe", [](MemoryPlatform& s) { s.set_stdin("", false); }, Condition::end_of_file},
      {"no_typed_line", [](MemoryPlatform& s) { s.set_terminals(true, true); }, Condition::end_of_file},
      // Delivered again after each read: without an end here the prompt
      // would repeat for ever.
      {"file_of_ctrl_z_only", [](MemoryPlatform& s) { s.set_stdin("\x1a\x1a"); }, Condition::end_of_file},
      {"file_of_nul_only", [](MemoryPlatform& s) { s.set_stdin("\0"s); }, Condition::end_of_file},
      {"failed_read",
       [](MemoryPlatform& s) {
         s.set_stdin("NAME\r\n");
         s.add_fault(Fault{.op = SysOp::read, .error = platform::SysError::other});
       },
       Condition::read_error},
  };
  for (const NoReplyCase& c : cases) {
    SCOPED_TRACE(c.title);
    OwnConsole own([&c](MemoryPlatform& memory) {
      c.give_input(memory);
      // Should the prompt repeat, the reads fail from the fifth on and the
      // run ends with another condition instead of hanging.
      memory.add_fault(
          Fault{.op = SysOp::read, .skip = 4, .persistent = true, .error = platform::SysError::invalid});
    });
    own.runtime.begin_statement(units::StatementKind::open);
    EXPECT_EQ(failure_of([&] { units::blank_name_fallback(own.runtime, 11); }), c.failure);
    // The report names the console read.
    EXPECT_EQ(own.runtime.statement, units::StatementKind::read);
    EXPECT_EQ(own.runtime.current_name.view(), "CON");
    EXPECT_EQ(own.stdout_writes(), prompts(1));
  }
}

}  // namespace
}  // namespace grid2asc::testing
