// Start-up and the end of the process: the environment copy and its R6009,
// no memory for the console at start-up, and the closing of every unit
// still connected after a stop or a failure, with failures while closing
// reported in turn.
#include "units/process.h"

#include <gtest/gtest.h>

#include <array>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "support/memory_platform.h"
#include "support/new_count.h"
#include "units/console.h"
#include "units/console_write.h"
#include "units/formatted_write.h"
#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

using platform::SysError;
using units::Condition;
using units::Runtime;

constexpr std::array LINE_LAYOUT{units::LayoutItem::text_field(0)};
constexpr std::array WORKING_LAYOUT{units::LayoutItem::text(" Working")};

bool body_ran = false;

void open_new(Runtime& runtime, std::int16_t unit, std::string_view name) {
  units::OpenSettings settings;
  settings.form = units::FormSetting::formatted;
  settings.status = units::StatusSetting::new_file;
  units::open_unit(runtime, unit, name, settings);
}

void open_scratch(Runtime& runtime, std::int16_t unit) {
  units::OpenSettings settings;
  settings.form = units::FormSetting::formatted;
  units::open_unit(runtime, unit, std::nullopt, settings);
}

void write_line(Runtime& runtime, std::int16_t unit, std::string_view text) {
  units::FormattedWrite(runtime, unit, LINE_LAYOUT)
      .text(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
      .finish();
}

[[noreturn]] void console_read_fails(Runtime& runtime) {
  runtime.begin_statement(units::StatementKind::read, units::CONSOLE_NAME);
  units::raise_failure(Condition::end_of_file);
}

void note_and_stop(Runtime& runtime) {
  body_ran = true;
  units::stop(runtime);
}

void two_files_then_failure(Runtime& runtime) {
  units::console_write(runtime, WORKING_LAYOUT);
  open_new(runtime, 21, "A.TXT");
  write_line(runtime, 21, "first file");
  open_new(runtime, 22, "B.TXT");
  write_line(runtime, 22, "second file");
  console_read_fails(runtime);
}

void kept_and_scratch_then_failure(Runtime& runtime) {
  open_new(runtime, 21, "A.TXT");
  write_line(runtime, 21, "kept");
  open_scratch(runtime, 22);
  write_line(runtime, 22, "scratch");
  console_read_fails(runtime);
}

void stop_with_a_unit_open(Runtime& runtime) {
  open_new(runtime, 21, "A.TXT");
  write_line(runtime, 21, "kept line");
  units::stop(runtime);
}

void close_with_a_unit_open(Runtime& runtime) {
  open_new(runtime, 21, "A.TXT");
  write_line(runtime, 21, "kept line");
  units::close_unit(runtime, 21, units::CloseStatus::keep);
  units::stop(runtime);
}

// Faults of the program itself: a value that does not match its field, and
// an exception of no standard kind, each while a write is running.
void write_with_a_wrong_value(Runtime& runtime) {
  open_new(runtime, 21, "A.TXT");
  write_line(runtime, 21, "kept line");
  units::FormattedWrite(runtime, 21, LINE_LAYOUT).integer(5);
}

[[noreturn]] void throw_something_else(Runtime& runtime) {
  open_new(runtime, 21, "A.TXT");
  write_line(runtime, 21, "kept line");
  units::console_write(runtime, WORKING_LAYOUT);
  throw 42;
}

// A system that has no memory left for the C++ library's own strings: for
// the environment, or for the system's words in a cause text.
class StarvedPlatform : public MemoryPlatform {
 public:
  bool environment_fails = false;
  bool describe_fails = false;

  std::vector<std::string> environment() override {
    if (environment_fails) throw std::bad_alloc();
    return MemoryPlatform::environment();
  }
  std::string describe(int code) override {
    if (describe_fails) throw std::bad_alloc();
    return MemoryPlatform::describe(code);
  }
};

const std::string END_OF_INPUT = "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n";

// The index of the last write to `handle` in the log, or -1.
long last_write_to(const MemoryPlatform& system, platform::Handle handle) {
  long last = -1;
  const std::vector<SysCall>& calls = system.calls();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].op == SysOp::write && calls[i].handle == handle) last = static_cast<long>(i);
  }
  return last;
}

// --- Start-up ------------------------------------------------------------------

// The body handed to the process is a reference, never a copy: a lambda
// holding more than a std::function keeps in place costs no allocation,
// and it is the lambda itself that runs, with what it holds.
TEST(ProgramBody, TakesALambdaWithoutAllocating) {
  std::array<std::int64_t, 16> held{};
  held.back() = 42;
  std::int64_t seen = 0;
  const auto body = [held, &seen](Runtime&) { seen = held.back(); };
  std::size_t allocations = 1;
  {
    const NewCount count;
    const units::ProgramBody reference(body);
    allocations = count.calls();
    MemoryPlatform system;
    EXPECT_EQ(units::run_process(system, reference), units::EXIT_STOPPED);
  }
  EXPECT_EQ(allocations, 0U);
  EXPECT_EQ(seen, 42);
}

TEST(EnvironmentCopy, IsTheFirstAllocationAndHoldsEveryEntry) {
  MemoryPlatform system;
  system.set_environment({"A=1", "PATH=/bin"});
  body_ran = false;
  EXPECT_EQ(units::run_process(system, note_and_stop), units::EXIT_STOPPED);
  EXPECT_TRUE(body_ran);
  const std::vector<SysCall> allocations = system.calls_of(SysOp::allocate);
  ASSERT_FALSE(allocations.empty());
  // "A=1" NUL "PATH=/bin" NUL, and the NUL that ends the block.
  EXPECT_EQ(allocations.front().size, 4U + 10U + 1U);
  EXPECT_EQ(system.calls().front().op, SysOp::allocate);
}

TEST(EnvironmentCopy, NoMemoryIsR6009WithNothingElseDone) {
  MemoryPlatform system;
  system.set_terminals(true, true);
  system.add_fault(Fault{.op = SysOp::allocate});
  body_ran = false;
  EXPECT_EQ(units::run_process(system, note_and_stop), units::EXIT_NO_ENVIRONMENT);
  EXPECT_EQ(units::EXIT_NO_ENVIRONMENT, 255);
  EXPECT_FALSE(body_ran);
  EXPECT_EQ(system.stderr_text(), "\r\nrun-time error R6009\r\n- not enough space for environment\r\n");
  EXPECT_EQ(system.stdout_text(), "");
  // Not even the console was looked at: the refused allocation, then the report.
  for (const SysCall& call : system.calls()) {
    const bool report = call.op == SysOp::write && call.handle == platform::STDERR_HANDLE;
    const bool allocation = call.op == SysOp::allocate || call.op == SysOp::release;
    EXPECT_TRUE(report || allocation) << "system call " << static_cast<int>(call.op);
  }
  EXPECT_EQ(system.live_allocations(), 0U);
}

TEST(EnvironmentCopy, NoMemoryToReadTheEnvironmentIsR6009) {
  StarvedPlatform system;
  system.environment_fails = true;
  body_ran = false;
  EXPECT_EQ(units::run_process(system, note_and_stop), units::EXIT_NO_ENVIRONMENT);
  EXPECT_FALSE(body_ran);
  EXPECT_EQ(system.stderr_text(), "\r\nrun-time error R6009\r\n- not enough space for environment\r\n");
  EXPECT_EQ(system.stdout_text(), "");
  EXPECT_TRUE(system.calls_of(SysOp::allocate).empty());
}

// Each allocation of the console set-up, refused in turn, in both console
// configurations: F6700 under the start-up statement, which names no file.
TEST(ConsoleSetUp, NoMemoryIsF6700AtStartUp) {
  for (const bool shared : {false, true}) {
    MemoryPlatform clean;
    clean.set_terminals(shared, shared);
    ASSERT_EQ(units::run_process(clean, note_and_stop), units::EXIT_STOPPED);
    // The body and the end of the process allocate nothing: all but the
    // environment copy belong to the console.
    const std::size_t console_allocations = clean.calls_of(SysOp::allocate).size() - 1;
    ASSERT_GE(console_allocations, shared ? 1U : 2U);

    for (std::size_t refused = 1; refused <= console_allocations; ++refused) {
      SCOPED_TRACE((shared ? "shared connection, allocation " : "two connections, allocation ") +
                   std::to_string(refused));
      MemoryPlatform system;
      system.set_terminals(shared, shared);
      system.add_fault(Fault{.op = SysOp::allocate, .skip = static_cast<int>(refused)});
      body_ran = false;
      EXPECT_EQ(units::run_process(system, note_and_stop), units::EXIT_FAILED);
      EXPECT_FALSE(body_ran);
      EXPECT_EQ(system.stderr_text(), "\r\nrun-time error F6700\r\n- insufficient memory\r\n");
      EXPECT_EQ(system.stdout_text(), "");
      EXPECT_EQ(system.live_allocations(), 0U);
    }
  }
}

// --- The end of the process ----------------------------------------------------

// Both files' last buffers fail at close all: each failure is reported
// under CLOSE with its own file, the closing starts over and goes on to the
// next unit, both files are kept, and the console's line end comes last.
TEST(CloseAll, ReportsEachFailedCloseAndGoesOn) {
  MemoryPlatform system;
  system.add_fault(Fault{.op = SysOp::write, .error = SysError::device_full, .handle = 5});
  system.add_fault(Fault{.op = SysOp::write, .error = SysError::access_denied, .handle = 6});
  EXPECT_EQ(units::run_process(system, two_files_then_failure), units::EXIT_FAILED);
  EXPECT_EQ(system.stderr_text(),
            END_OF_INPUT +
                "\r\nrun-time error F6422: CLOSE(A.TXT)\r\n- no space left on device\r\n"
                "\r\nrun-time error F6421: CLOSE(B.TXT)\r\n- write refused: permission denied\r\n");
  EXPECT_EQ(system.stdout_text(), "Working\r\n");
  EXPECT_GT(last_write_to(system, platform::STDOUT_HANDLE), last_write_to(system, platform::STDERR_HANDLE));
  // One try at each last buffer; the second close of each has nothing left.
  EXPECT_EQ(system.writes_to(5), std::vector<std::string>{"first file\r\n"});
  EXPECT_EQ(system.writes_to(6), std::vector<std::string>{"second file\r\n"});
  ASSERT_TRUE(system.has_file("A.TXT"));
  ASSERT_TRUE(system.has_file("B.TXT"));
  EXPECT_EQ(system.file_text("A.TXT"), "");
  EXPECT_EQ(system.file_text("B.TXT"), "");
  EXPECT_EQ(system.calls_of(SysOp::close, 5).size(), 1U);
  EXPECT_EQ(system.calls_of(SysOp::close, 6).size(), 1U);
  EXPECT_TRUE(system.calls_of(SysOp::remove_file).empty());
  EXPECT_EQ(system.live_allocations(), 0U);
}

// After a failure a named unit's buffered line is written and its file kept;
// a scratch unit's file is deleted without its buffer being written.
TEST(CloseAll, KeepsNamedFilesAndDeletesScratchFiles) {
  MemoryPlatform system;
  EXPECT_EQ(units::run_process(system, kept_and_scratch_then_failure), units::EXIT_FAILED);
  EXPECT_EQ(system.stderr_text(), END_OF_INPUT);
  EXPECT_EQ(system.file_text("A.TXT"), "kept\r\n");
  EXPECT_FALSE(system.has_file("ZZ004242"));
  EXPECT_TRUE(system.writes_to(6).empty());
  EXPECT_EQ(system.file_count(), 1U);
  EXPECT_EQ(system.live_allocations(), 0U);
}

// The same closing follows a stop: a unit left open is written out and kept,
// and a failure while closing it turns the exit status to 1.
TEST(CloseAll, AfterAStopWritesOutTheUnitLeftOpen) {
  MemoryPlatform system;
  EXPECT_EQ(units::run_process(system, stop_with_a_unit_open), units::EXIT_STOPPED);
  EXPECT_EQ(system.file_text("A.TXT"), "kept line\r\n");
  EXPECT_EQ(system.stderr_text(), "");
  EXPECT_EQ(system.stdout_text(), "Stop - Program terminated.\r\n");
}

TEST(CloseAll, AFailureWhileClosingAfterAStopEndsWithStatus1) {
  MemoryPlatform system;
  system.add_fault(Fault{.op = SysOp::write, .error = SysError::device_full, .handle = 5});
  EXPECT_EQ(units::run_process(system, stop_with_a_unit_open), units::EXIT_FAILED);
  EXPECT_EQ(system.stderr_text(), "\r\nrun-time error F6422: CLOSE(A.TXT)\r\n- no space left on device\r\n");
  EXPECT_EQ(system.stdout_text(), "Stop - Program terminated.\r\n");
  EXPECT_TRUE(system.has_file("A.TXT"));
  EXPECT_EQ(system.file_text("A.TXT"), "");
  EXPECT_EQ(system.calls_of(SysOp::close, 5).size(), 1U);
  EXPECT_EQ(system.live_allocations(), 0U);
}

// An exception that is no run failure reaches the end of the process: one
// report in the same form, under the statement that was running, and the
// closing of every unit with its buffered lines written; exit status 1.
TEST(InternalError, IsReportedAndTheUnitsAreClosed) {
  struct Case {
    const char* what;
    units::ProgramBody body;
    std::string report;
    std::string console;
  };
  const Case cases[] = {
      {"logic error", write_with_a_wrong_value,
       "\r\nrun-time error F6999: WRITE(A.TXT)\r\n- internal error: value does not match the kind of its "
       "field\r\n",
       ""},
      {"no standard kind", throw_something_else,
       "\r\nrun-time error F6999: WRITE(CON)\r\n- internal error\r\n", "Working\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform system;
    EXPECT_EQ(units::run_process(system, c.body), units::EXIT_FAILED);
    EXPECT_EQ(system.stderr_text(), c.report);
    EXPECT_EQ(system.stdout_text(), c.console);
    EXPECT_EQ(system.file_text("A.TXT"), "kept line\r\n");
    EXPECT_EQ(system.calls_of(SysOp::close, 5).size(), 1U);
    EXPECT_EQ(system.live_allocations(), 0U);
  }
}

// No memory left to put the system's words into the cause text of a failed
// write: the failure is still reported, as no memory, under the statement
// that failed, and the closing goes on. In the run's own close, then at
// process end.
TEST(NoMemoryForTheCause, AFailedCloseIsStillReported) {
  StarvedPlatform system;
  system.describe_fails = true;
  system.add_fault(Fault{.op = SysOp::write, .error = SysError::other, .handle = 5});
  EXPECT_EQ(units::run_process(system, close_with_a_unit_open), units::EXIT_FAILED);
  EXPECT_EQ(system.stderr_text(), "\r\nrun-time error F6700: CLOSE(A.TXT)\r\n- insufficient memory\r\n");
  EXPECT_EQ(system.stdout_text(), "");
  EXPECT_TRUE(system.has_file("A.TXT"));
  EXPECT_EQ(system.calls_of(SysOp::close, 5).size(), 1U);
  EXPECT_EQ(system.live_allocations(), 0U);
}

TEST(NoMemoryForTheCause, AFailedCloseAtProcessEndIsStillReported) {
  StarvedPlatform system;
  system.describe_fails = true;
  system.add_fault(Fault{.op = SysOp::write, .error = SysError::other, .handle = 5});
  EXPECT_EQ(units::run_process(system, stop_with_a_unit_open), units::EXIT_FAILED);
  EXPECT_EQ(system.stderr_text(), "\r\nrun-time error F6700: CLOSE(A.TXT)\r\n- insufficient memory\r\n");
  EXPECT_EQ(system.stdout_text(), "Stop - Program terminated.\r\n");
  EXPECT_EQ(system.calls_of(SysOp::close, 5).size(), 1U);
  EXPECT_EQ(system.live_allocations(), 0U);
}

}  // namespace
}  // namespace grid2asc::testing
