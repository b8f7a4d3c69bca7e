// The console dialogue of whole runs through the test platform: the system
// writes to standard output, in order with the reads of standard input and
// the error report, in both console configurations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/call_lines.h"
#include "support/console_texts.h"
#include "support/program_run.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

using gridgen::GridDescription;
using Calls = std::vector<std::string>;

const TestGrid GRID{
    .ident_rest = " console dialogue grid", .label = "CON", .header_reals = {1.0F, 2.0F, 3.0F, 4.0F, 5.0F}};

GridDescription small_grid() { return GRID.description(3, 2); }

enum class Config { shared, stdin_terminal_stdout_file, stdin_file_stdout_terminal, no_terminal };

const char* title(Config config) {
  switch (config) {
    case Config::shared: return "both handles terminals: one shared connection";
    case Config::stdin_terminal_stdout_file: return "standard output redirected, standard input a terminal";
    case Config::stdin_file_stdout_terminal: return "standard input redirected, standard output a terminal";
    case Config::no_terminal: return "neither handle a terminal";
  }
  return "";
}

// Standard input holds `lines`: typed on a terminal, one line a read, or the
// bytes of a file.
void set_console(MemoryPlatform& system, Config config, const std::vector<std::string>& lines) {
  const bool stdin_terminal = config == Config::shared || config == Config::stdin_terminal_stdout_file;
  const bool stdout_terminal = config == Config::shared || config == Config::stdin_file_stdout_terminal;
  if (stdin_terminal) {
    for (const std::string& line : lines) system.add_terminal_line(line);
  } else {
    std::string bytes;
    for (const std::string& line : lines) bytes += line;
    system.set_stdin(bytes);
  }
  system.set_terminals(stdin_terminal, stdout_terminal);
}

// --- The normal run -----------------------------------------------------------------

TEST(ConsoleDialogue, TheWholeRunInEveryConfiguration) {
  for (const Config config : {Config::shared, Config::stdin_terminal_stdout_file,
                              Config::stdin_file_stdout_terminal, Config::no_terminal}) {
    SCOPED_TRACE(title(config));
    MemoryPlatform system;
    system.add_file("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
    set_console(system, config, {"KOLBANDE.94\r\n"});

    EXPECT_EQ(run_grid2asc(system), 0);

    // Only the moment of the CR LF that ends the second prompt record
    // differs: before the read with the shared connection, after it with
    // separate ones.
    const Calls prompt_and_read = config == Config::shared ? Calls{PROMPT_1, CRLF, PROMPT_2, CRLF, READ}
                                                           : Calls{PROMPT_1, CRLF, PROMPT_2, READ, CRLF};
    Calls expected = prompt_and_read;
    expected.insert(expected.end(), {INPUT_ECHO, CRLF, OUTPUT_ECHO, CRLF, END, CRLF, STOP, CRLF});
    EXPECT_EQ(console_calls(system), expected);

    EXPECT_EQ(system.stdout_text(),
              "Enter UNFORMATTED (binary) input grid file name: \r\n"
              "[options: KOLBANDE.94, KOLBANDC.94, KOLBANDW.94]\r\n"
              "Opened UNFORMATTED (input) file - KOLBANDE.94                             \r\n"
              "Opened ASCII (output) file - KOLBASCE.94                             \r\n"
              "Normal end -stop\r\n"
              "Stop - Program terminated.\r\n"
              "\r\n");
    EXPECT_EQ(system.stderr_text(), "");
    EXPECT_TRUE(system.has_file("KOLBASCE.94"));
  }
}

TEST(ConsoleDialogue, TheRecordsHaveTheirLengths) {
  MemoryPlatform system;
  prepare_run(system, "KOLBANDE.94", small_grid(), "KOLBANDE.94\r\n");
  ASSERT_EQ(run_grid2asc(system), 0);
  std::vector<std::size_t> sizes;
  for (const std::string& write : system.writes_to(platform::STDOUT_HANDLE)) sizes.push_back(write.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{49, 2, 48, 2, 74, 2, 69, 2, 16, 2, 28, 2}));
}

// --- Blank typed names -------------------------------------------------------------

TEST(ConsoleDialogue, ABlankNameTakesTheArgumentAndWritesNothingAboutIt) {
  for (const Config config : {Config::shared, Config::no_terminal}) {
    SCOPED_TRACE(title(config));
    MemoryPlatform system;
    system.add_file("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
    set_console(system, config, {"\r\n"});
    system.set_arguments({"KOLBANDE.94"});

    EXPECT_EQ(run_grid2asc(system), 0) << system.stderr_text();

    Calls expected = config == Config::shared ? Calls{PROMPT_1, CRLF, PROMPT_2, CRLF, READ}
                                              : Calls{PROMPT_1, CRLF, PROMPT_2, READ, CRLF};
    expected.insert(expected.end(), {BLANK_INPUT_ECHO, CRLF, BLANK_OUTPUT_ECHO, CRLF, END, CRLF, STOP, CRLF});
    EXPECT_EQ(console_calls(system), expected);
    EXPECT_TRUE(system.has_file("ASC"));
  }
}

TEST(ConsoleDialogue, ABlankNameWithBothHandlesTerminalsPromptsWithoutCrLfInFront) {
  MemoryPlatform system;
  system.add_file("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
  // The typed name, a blank reply, then the name as this system's terminal
  // delivers it, ended by LF alone.
  set_console(system, Config::shared, {"\r\n", "   \r\n", "KOLBANDE.94\n"});

  EXPECT_EQ(run_grid2asc(system), 0) << system.stderr_text();

  EXPECT_EQ(console_calls(system), (Calls{PROMPT_1,
                                          CRLF,
                                          PROMPT_2,
                                          CRLF,
                                          READ,  //
                                          FILE_PROMPT,
                                          "11",
                                          "? ",
                                          READ,
                                          FILE_PROMPT,
                                          "11",
                                          "? ",
                                          READ,  //
                                          BLANK_INPUT_ECHO,
                                          CRLF,
                                          BLANK_OUTPUT_ECHO,
                                          CRLF,
                                          END,
                                          CRLF,
                                          STOP,
                                          CRLF}));
  // The reply lost its LF and nothing more.
  ASSERT_FALSE(system.calls_of(SysOp::open_existing).empty());
  EXPECT_EQ(system.calls_of(SysOp::open_existing)[0].name, "KOLBANDE.94");
  EXPECT_TRUE(system.has_file("ASC"));
}

TEST(ConsoleDialogue, ABlankNameWithStandardOutputRedirectedEndsThePendingLineTwice) {
  MemoryPlatform system;
  system.add_file("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
  set_console(system, Config::stdin_terminal_stdout_file, {"\r\n", "\r\n", "KOLBANDE.94\r\n"});

  EXPECT_EQ(run_grid2asc(system), 0) << system.stderr_text();

  // The second prompt record is still pending at the file-name prompt, and
  // still after the reply.
  EXPECT_EQ(console_calls(system), (Calls{PROMPT_1,    CRLF,
                                          PROMPT_2,    READ,
                                          CRLF,  //
                                          FILE_PROMPT, "11",
                                          "? ",        READ,
                                          FILE_PROMPT, "11",
                                          "? ",        READ,  //
                                          CRLF,        BLANK_INPUT_ECHO,
                                          CRLF,        BLANK_OUTPUT_ECHO,
                                          CRLF,        END,
                                          CRLF,        STOP,
                                          CRLF}));
  EXPECT_EQ(system.stdout_text(), PROMPT_1 + CRLF + PROMPT_2 + CRLF + FILE_PROMPT + "11? " + FILE_PROMPT +
                                      "11? " + CRLF + BLANK_INPUT_ECHO + CRLF + BLANK_OUTPUT_ECHO + CRLF +
                                      END + CRLF + STOP + CRLF);
}

TEST(ConsoleDialogue, ABlankQuotedArgumentIsUsedUpAndThePromptFollowsAtOnce) {
  MemoryPlatform system;
  system.add_file("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
  set_console(system, Config::stdin_terminal_stdout_file, {"\r\n", "KOLBANDE.94\r\n"});
  system.set_command_line_text("\"   \"");

  EXPECT_EQ(run_grid2asc(system), 0) << system.stderr_text();

  // No CR LF in front of the prompt although a line is pending.
  EXPECT_EQ(console_calls(system),
            (Calls{PROMPT_1, CRLF, PROMPT_2, READ, FILE_PROMPT, "11", "? ", READ,  //
                   CRLF, BLANK_INPUT_ECHO, CRLF, BLANK_OUTPUT_ECHO, CRLF, END, CRLF, STOP, CRLF}));
}

TEST(ConsoleDialogue, AReplyReadThatFindsNothingEndsTheRunWithEndOfInput) {
  // The console line read took both lines into its buffer; the reply read
  // does not see the second one.
  for (const Config config : {Config::no_terminal, Config::shared}) {
    SCOPED_TRACE(title(config));
    MemoryPlatform system;
    system.add_file("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
    if (config == Config::shared) {
      set_console(system, config, {"    \r\n"});
    } else {
      set_console(system, config, {"    \r\n", "KOLBANDE.94\r\n"});
    }

    EXPECT_EQ(run_grid2asc(system), 1);

    EXPECT_EQ(system.stderr_text(), "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
    const Calls before_prompt = config == Config::shared ? Calls{PROMPT_1, CRLF, PROMPT_2, CRLF, READ}
                                                         : Calls{PROMPT_1, CRLF, PROMPT_2, READ, CRLF};
    Calls expected = before_prompt;
    if (config == Config::shared) {
      expected.insert(expected.end(), {FILE_PROMPT, "11", "? ", READ, REPORT});
    } else {
      // The second prompt record is still pending: ended after the report.
      expected.insert(expected.end(), {FILE_PROMPT, "11", "? ", READ, REPORT, CRLF});
    }
    EXPECT_EQ(console_calls(system), expected);
    EXPECT_TRUE(system.calls_of(SysOp::open_existing).empty());
  }
}

// --- The typed line ends the run -----------------------------------------------------

struct EndCase {
  const char* title;
  Config config;
  std::vector<std::string> input;
  const char* report;
  std::size_t reads = 1;  // an overlong line: its first 132 bytes, then its rest
};

TEST(ConsoleDialogue, AFailedLineReadEndsTheRunBeforeAnyFileIsOpened) {
  const EndCase cases[] = {
      {"empty file",
       Config::no_terminal,
       {},
       "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n"},
      {"file of Ctrl-Z",
       Config::no_terminal,
       {"\x1a\x1a"},
       "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n"},
      {"end of terminal input",
       Config::shared,
       {},
       "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n"},
      {"Ctrl-Z typed alone",
       Config::shared,
       {"\x1a\r\n"},
       "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n"},
      {"overlong terminal line",
       Config::shared,
       {std::string(140, 'K') + "\r\n"},
       "\r\nrun-time error F6407: READ(CON)\r\n- terminal line too long\r\n",
       2},
      {"overlong line, output redirected",
       Config::stdin_terminal_stdout_file,
       {std::string(140, 'K') + "\r\n"},
       "\r\nrun-time error F6407: READ(CON)\r\n- terminal line too long\r\n",
       2},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.title);
    MemoryPlatform system;
    system.add_file("KOLBANDE.94", gridgen::make_grid_bytes(small_grid()));
    set_console(system, c.config, c.input);

    EXPECT_EQ(run_grid2asc(system), 1);

    EXPECT_EQ(system.stderr_text(), c.report);
    // The pending line is ended at process end, after the report: with the
    // shared connection the read's own CR LF came first and the line stays
    // pending until a read completes.
    Calls expected =
        c.config == Config::shared ? Calls{PROMPT_1, CRLF, PROMPT_2, CRLF} : Calls{PROMPT_1, CRLF, PROMPT_2};
    expected.insert(expected.end(), c.reads, READ);
    expected.insert(expected.end(), {REPORT, CRLF});
    EXPECT_EQ(console_calls(system), expected);
    EXPECT_TRUE(system.calls_of(SysOp::open_existing).empty());
    EXPECT_FALSE(system.has_file("KOLBASCE.94"));
  }
}

// --- Console write failures -----------------------------------------------------------

TEST(ConsoleDialogue, AFullDeviceAtTheFirstRecordEndsTheRun) {
  MemoryPlatform system;
  prepare_run(system, "KOLBANDE.94", small_grid(), "KOLBANDE.94\r\n");
  system.add_fault(
      Fault{.op = SysOp::write, .error = platform::SysError::device_full, .handle = platform::STDOUT_HANDLE});

  EXPECT_EQ(run_grid2asc(system), 1);

  EXPECT_EQ(system.stderr_text(), "\r\nrun-time error F6422: WRITE(CON)\r\n- no space left on device\r\n");
  // Nothing was pending: nothing more on standard output.
  EXPECT_EQ(console_calls(system), (Calls{PROMPT_1, REPORT}));
  EXPECT_EQ(system.stdout_text(), "");
}

TEST(ConsoleDialogue, ARefusedEchoEndsTheRunAndThePendingLineIsEndedAfterTheReport) {
  MemoryPlatform system;
  prepare_run(system, "KOLBANDE.94", small_grid(), "KOLBANDE.94\r\n");
  // Let the prompt's records and the echo's line-end sequence through.
  system.add_fault(Fault{.op = SysOp::write,
                         .skip = 4,
                         .error = platform::SysError::access_denied,
                         .handle = platform::STDOUT_HANDLE});

  EXPECT_EQ(run_grid2asc(system), 1);

  EXPECT_EQ(system.stderr_text(),
            "\r\nrun-time error F6421: WRITE(CON)\r\n- write refused: permission denied\r\n");
  EXPECT_EQ(console_calls(system), (Calls{PROMPT_1, CRLF, PROMPT_2, READ, CRLF, INPUT_ECHO, REPORT, CRLF}));
  EXPECT_EQ(system.stdout_text(), PROMPT_1 + CRLF + PROMPT_2 + CRLF + CRLF);
  EXPECT_FALSE(system.has_file("KOLBASCE.94"));
}

// A console that takes every write only in part (three bytes at a time):
// each write is completed, and the whole dialogue reaches standard output.
TEST(ConsoleDialogue, ShortWritesAreCompletedAcrossTheWholeRun) {
  MemoryPlatform whole;
  prepare_run(whole, "KOLBANDE.94", small_grid(), "KOLBANDE.94\r\n");
  ASSERT_EQ(run_grid2asc(whole), 0);

  MemoryPlatform system;
  prepare_run(system, "KOLBANDE.94", small_grid(), "KOLBANDE.94\r\n");
  system.add_fault(Fault{.op = SysOp::write,
                         .persistent = true,
                         .error = platform::SysError::none,
                         .handle = platform::STDOUT_HANDLE,
                         .transfer = 3});
  EXPECT_EQ(run_grid2asc(system), 0);
  EXPECT_EQ(system.stderr_text(), "");
  std::string moved;
  for (const SysCall& call : system.calls_of(SysOp::write, platform::STDOUT_HANDLE)) {
    moved += call.data.substr(0, call.result);
  }
  EXPECT_EQ(moved, whole.stdout_text());
  EXPECT_EQ(system.file_text("KOLBASCE.94"), whole.file_text("KOLBASCE.94"));
}

TEST(ConsoleDialogue, OtherWriteFailuresAreLostAndTheRunGoesOn) {
  // A closed pipe, for one: every write fails and none is examined.
  for (const platform::SysError error : {platform::SysError::other, platform::SysError::invalid}) {
    SCOPED_TRACE(static_cast<int>(error));
    MemoryPlatform system;
    prepare_run(system, "KOLBANDE.94", small_grid(), "KOLBANDE.94\r\n");
    system.add_fault(
        Fault{.op = SysOp::write, .persistent = true, .error = error, .handle = platform::STDOUT_HANDLE});

    EXPECT_EQ(run_grid2asc(system), 0);

    EXPECT_EQ(system.stderr_text(), "");
    EXPECT_EQ(system.stdout_text(), "");
    EXPECT_EQ(system.writes_to(platform::STDOUT_HANDLE).size(), 12U);  // every write was tried
    EXPECT_TRUE(system.has_file("KOLBASCE.94"));
  }
}

}  // namespace
}  // namespace grid2asc::testing
