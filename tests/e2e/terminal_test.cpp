// The built grid2asc on a real pseudo-terminal: standard input and output
// both on the terminal (one shared console connection), and standard output
// redirected to a file while standard input stays on the terminal.
//
// The terminal is set up on the program's side before it starts: raw output
// (no OPOST, so LF is not turned into CR LF and the program's bytes arrive
// unchanged), no echo (the echo of typed lines is the terminal's, not the
// program's output), no signals and no CR-to-LF translation of input, but
// canonical input: each read delivers one typed line as it was typed, ended
// by LF alone as this system's terminals end lines, and Ctrl-D at the start
// of a line gives a read of 0 bytes, the end of input.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_run.h"
#include "e2e/scratch_run.h"
#include "grid_writer.h"
#include "support/console_texts.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto TIME_LIMIT = 10s;

// The file-name prompt for unit 11, as the terminal shows it.
const std::string UNIT_11_PROMPT = FILE_PROMPT + "11? ";
const std::string CTRL_D = "\x04";

const TestGrid GRID{
    .ident_rest = " terminal grid", .label = "TTY", .header_reals = {1.0F, 2.0F, 3.0F, 4.0F, 5.0F}};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

enum class Output { terminal, file };

// grid2asc running on a pseudo-terminal in a scratch folder. Standard error
// always goes to a file, so that reports are told apart from the console.
class TerminalRun : public PtyRun {
 public:
  // With `shell_after`, a shell starts grid2asc and, once it has ended,
  // reads the next line from the terminal as its own input, keeping it in
  // the file .after; its exit status is grid2asc's.
  TerminalRun(const ScratchFolder& folder, Output output, bool shell_after = false)
      : PtyRun(words(shell_after), folder.path(),
               {.canonical = true,
                .stdout_path = output == Output::file ? std::optional(folder / ".stdout") : std::nullopt,
                .stderr_path = folder / ".stderr",
                .time_limit = TIME_LIMIT}),
        folder_(folder),
        output_(output) {}

  // The console bytes so far: what reached the terminal, or the file.
  std::string console() const { return output_ == Output::terminal ? terminal() : folder_.read(".stdout"); }

  // Waits until `text` has appeared `count` times on the console: the
  // program then waits for the next line.
  bool wait_for(const std::string& text, std::size_t count = 1) {
    return wait_until([&] { return occurrences(console(), text) >= count; });
  }

  std::string errors() const { return folder_.read(".stderr"); }

 private:
  // The shell runs the program's words given after its script's name.
  static std::vector<std::string> words(bool shell_after) {
    std::vector<std::string> words = program_words(GRID2ASC_EXE);
    if (shell_after) {
      words.insert(
          words.begin(),
          {"/bin/sh", "-c",
           R"("$@"; status=$?; IFS= read -r line; printf '%s' "$line" >.after; exit $status)", "sh"});
    }
    return words;
  }

  const ScratchFolder& folder_;
  Output output_;
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { folder.write("KOLBANDE.94", gridgen::make_grid_bytes(GRID.description(2, 1))); }
  ScratchFolder folder;
};

// --- The whole run --------------------------------------------------------------------

struct TypedCase {
  const char* title;
  Output output;
  std::string typed;
};

TEST_F(TerminalTest, TheWholeRunShowsTheDialogueByteForByte) {
  const TypedCase cases[] = {
      {"shared connection, line ended by LF", Output::terminal, "KOLBANDE.94\n"},
      {"shared connection, line ended by CR LF", Output::terminal, "KOLBANDE.94\r\n"},
      {"output redirected, line ended by LF", Output::file, "KOLBANDE.94\n"},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove(folder / "KOLBASCE.94");
    TerminalRun run(folder, c.output);
    // With the shared connection the prompt line is ended before the
    // program waits; with standard output redirected it is not.
    ASSERT_TRUE(run.wait_for(c.output == Output::terminal ? PROMPT_2 + CRLF : PROMPT_2)) << run.console();
    run.type(c.typed);
    EXPECT_EQ(run.finish(), 0);

    EXPECT_EQ(run.console(), PROMPT_1 + CRLF + PROMPT_2 + CRLF + INPUT_ECHO + CRLF + OUTPUT_ECHO + CRLF +
                                 END + CRLF + STOP + CRLF);
    if (c.output == Output::file) {
      EXPECT_EQ(run.terminal(), "");
    }
    EXPECT_EQ(run.errors(), "");
    EXPECT_TRUE(folder.exists("KOLBASCE.94"));
  }
}

// --- The file-name prompt ---------------------------------------------------------------

TEST_F(TerminalTest, ABlankNameOnTheSharedConnectionPromptsWithNothingInFront) {
  TerminalRun run(folder, Output::terminal);
  ASSERT_TRUE(run.wait_for(PROMPT_2 + CRLF)) << run.console();
  run.type("\n");
  ASSERT_TRUE(run.wait_for(UNIT_11_PROMPT)) << run.console();
  run.type("   \n");  // blank: asked again
  ASSERT_TRUE(run.wait_for(UNIT_11_PROMPT, 2)) << run.console();
  run.type("KOLBANDE.94\n");  // loses its LF, and nothing more
  EXPECT_EQ(run.finish(), 0) << run.errors();

  EXPECT_EQ(run.console(), PROMPT_1 + CRLF + PROMPT_2 + CRLF + UNIT_11_PROMPT + UNIT_11_PROMPT +
                               BLANK_INPUT_ECHO + CRLF + BLANK_OUTPUT_ECHO + CRLF + END + CRLF + STOP + CRLF);
  EXPECT_EQ(run.errors(), "");
  EXPECT_TRUE(folder.exists("ASC"));
}

TEST_F(TerminalTest, ABlankNameWithOutputRedirectedEndsThePendingLineBeforeAndAfterThePrompt) {
  TerminalRun run(folder, Output::file);
  ASSERT_TRUE(run.wait_for(PROMPT_2)) << run.console();
  run.type("\n");
  ASSERT_TRUE(run.wait_for(UNIT_11_PROMPT)) << run.console();
  run.type("KOLBANDE.94\r\n");
  EXPECT_EQ(run.finish(), 0) << run.errors();

  EXPECT_EQ(run.console(), PROMPT_1 + CRLF + PROMPT_2 + CRLF + UNIT_11_PROMPT + CRLF + BLANK_INPUT_ECHO +
                               CRLF + BLANK_OUTPUT_ECHO + CRLF + END + CRLF + STOP + CRLF);
  EXPECT_EQ(run.terminal(), "");
  EXPECT_TRUE(folder.exists("ASC"));
}

TEST_F(TerminalTest, EndOfInputAtTheFileNamePromptEndsTheRun) {
  TerminalRun run(folder, Output::terminal);
  ASSERT_TRUE(run.wait_for(PROMPT_2 + CRLF)) << run.console();
  run.type("\n");
  ASSERT_TRUE(run.wait_for(UNIT_11_PROMPT)) << run.console();
  run.type(CTRL_D);
  EXPECT_EQ(run.finish(), 1);

  EXPECT_EQ(run.errors(), "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
  // The shared connection's read ended the pending line: nothing more.
  EXPECT_EQ(run.console(), PROMPT_1 + CRLF + PROMPT_2 + CRLF + UNIT_11_PROMPT);
  EXPECT_FALSE(folder.exists("ASC"));
}

// --- The typed line ends the run ----------------------------------------------------------

struct FailedLineCase {
  const char* title;
  Output output;
  std::string typed;
  const char* report;
};

TEST_F(TerminalTest, AFailedLineReadEndsTheRunWithItsReport) {
  const FailedLineCase cases[] = {
      {"end of input, shared connection", Output::terminal, CTRL_D,
       "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n"},
      {"end of input, output redirected", Output::file, CTRL_D,
       "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n"},
      {"line of 200, shared connection", Output::terminal, std::string(200, 'K') + "\n",
       "\r\nrun-time error F6407: READ(CON)\r\n- terminal line too long\r\n"},
      {"line of 132 and its LF, output redirected", Output::file, std::string(132, 'K') + "\n",
       "\r\nrun-time error F6407: READ(CON)\r\n- terminal line too long\r\n"},
  };
  for (const FailedLineCase& c : cases) {
    SCOPED_TRACE(c.title);
    TerminalRun run(folder, c.output);
    ASSERT_TRUE(run.wait_for(PROMPT_2)) << run.console();
    run.type(c.typed);
    EXPECT_EQ(run.finish(), 1);

    EXPECT_EQ(run.errors(), c.report);
    // The line stays pending when a read fails; process end ends it. With
    // the shared connection the read had already written one CR LF.
    const std::string ended = c.output == Output::terminal ? CRLF + CRLF : CRLF;
    EXPECT_EQ(run.console(), PROMPT_1 + CRLF + PROMPT_2 + ended);
    EXPECT_FALSE(folder.exists("KOLBASCE.94"));
  }
}

// --- Nothing of a typed line is left for the shell ---------------------------------------

struct Step {
  std::string awaited;  // on the console before the line is typed
  std::string typed;
};

struct LeftOverCase {
  const char* title;
  std::vector<Step> steps;
  int status;
  const char* report;
};

TEST_F(TerminalTest, AfterTheRunTheShellReadsTheNextTypedLineNotTheRestOfOne) {
  const std::string next = "echo next line";
  const LeftOverCase cases[] = {
      // 140 characters: F6407 after the first 132; the last 8 were left.
      {"overlong name line",
       {{PROMPT_2 + CRLF, std::string(132, 'K') + "echo ran\n" + next + "\n"}},
       1,
       "\r\nrun-time error F6407: READ(CON)\r\n- terminal line too long\r\n"},
      // A reply of 95 characters: its first 79 are the name, the last 14 were left.
      {"overlong file-name reply",
       {{PROMPT_2 + CRLF, "\n"},
        {UNIT_11_PROMPT, "KOLBANDE.94" + std::string(70, ' ') + "echo ran fine\n" + next + "\n"}},
       0,
       ""},
  };
  for (const LeftOverCase& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove(folder / "ASC");
    TerminalRun run(folder, Output::terminal, true);
    for (const Step& step : c.steps) {
      ASSERT_TRUE(run.wait_for(step.awaited)) << run.console();
      run.type(step.typed);
    }
    EXPECT_EQ(run.finish(), c.status);
    EXPECT_EQ(run.errors(), c.report);
    EXPECT_EQ(folder.read(".after"), next);
    EXPECT_EQ(folder.exists("ASC"), c.status == 0);
  }
}

// A line ended by Ctrl-D has no line end, and nothing more of it is to
// come: the run goes on at once (here to its report), and the line typed
// after it is the shell's.
TEST_F(TerminalTest, ALineEndedByCtrlDIsNotWaitedOnAndTheNextLineReachesTheShell) {
  const std::string next = "echo next line";
  const LeftOverCase cases[] = {
      {"name line of 132",
       {{PROMPT_2 + CRLF, std::string(132, 'K') + CTRL_D}},
       1,
       "\r\nrun-time error F6407: READ(CON)\r\n- terminal line too long\r\n"},
      {"name line of 140, read in two",
       {{PROMPT_2 + CRLF, std::string(140, 'K') + CTRL_D}},
       1,
       "\r\nrun-time error F6407: READ(CON)\r\n- terminal line too long\r\n"},
      // The reply read takes 81 bytes: the name is their first 79.
      {"file-name reply of 81",
       {{PROMPT_2 + CRLF, "\n"}, {UNIT_11_PROMPT, std::string(81, 'K') + CTRL_D}},
       1,
       "\r\nrun-time error F6416: "
       "OPEN(KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK)\r\n"
       "- file not found\r\n"},
  };
  for (const LeftOverCase& c : cases) {
    SCOPED_TRACE(c.title);
    TerminalRun run(folder, Output::terminal, true);
    for (const Step& step : c.steps) {
      ASSERT_TRUE(run.wait_for(step.awaited)) << run.console();
      run.type(step.typed);
    }
    // The report is there before anything more is typed.
    EXPECT_TRUE(run.wait_until([&] { return run.errors() == c.report; })) << run.errors();
    run.type(next + "\n");
    EXPECT_EQ(run.finish(), c.status);
    EXPECT_EQ(run.errors(), c.report);
    EXPECT_EQ(folder.read(".after"), next);
  }
}

TEST_F(TerminalTest, ALineOf131AndItsLfIsNotOverlong) {
  TerminalRun run(folder, Output::terminal);
  ASSERT_TRUE(run.wait_for(PROMPT_2 + CRLF)) << run.console();
  // 131 characters and LF fill the 132-byte buffer exactly. The field takes
  // the first 40: KOLBANDE.94 and 29 blanks.
  run.type("KOLBANDE.94" + std::string(29, ' ') + std::string(91, 'x') + "\n");
  EXPECT_EQ(run.finish(), 0) << run.errors();
  EXPECT_EQ(run.console(), PROMPT_1 + CRLF + PROMPT_2 + CRLF + INPUT_ECHO + CRLF + OUTPUT_ECHO + CRLF + END +
                               CRLF + STOP + CRLF);
}

}  // namespace
}  // namespace grid2asc::testing
