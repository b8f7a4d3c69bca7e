// The close statement and close all on a runtime over the in-memory
// platform: the status and its default, buffered output written out only in
// writing state, the line end of a console-kind unit, the system close only
// for files the system opened, deletion and its refusal, the failures and
// what they leave, and the closes that do nothing.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/call_lines.h"
#include "support/memory_platform.h"
#include "units/console.h"
#include "units/console_write.h"
#include "units/error_report.h"
#include "units/formatted_write.h"
#include "units/open_close.h"
#include "units/record_reader.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

using platform::SysError;
using units::CloseStatus;
using units::Condition;
using units::FormSetting;
using units::LayoutItem;
using units::OpenSettings;
using units::StatusSetting;
using units::UnitRecord;

// What a close does to the system: its writes, closes and removes. Opens
// are listed too, as calls no close makes: the tests clear the log after
// their own opens.
Lines close_calls(const MemoryPlatform& system) {
  return call_lines(system, {SysOp::write, SysOp::close, SysOp::remove_file, SysOp::open_existing,
                             SysOp::create_exclusive, SysOp::file_exists});
}

constexpr std::array LINE_LAYOUT{LayoutItem::text("a line")};
constexpr std::array PROMPT_LAYOUT{LayoutItem::text(" prompt")};

class CloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    units::console_set_up(runtime);
    baseline = system.live_allocations();
  }

  void open(std::int16_t unit, std::optional<std::string_view> name, OpenSettings settings = {}) {
    units::open_unit(runtime, unit, name, settings);
    system.clear_log();
  }

  OpenSettings status(StatusSetting value) {
    OpenSettings settings;
    settings.status = value;
    return settings;
  }

  // One formatted record into the unit's buffer, as the run writes its lines.
  void write_line(std::int16_t unit) {
    units::FormattedWrite(runtime, unit, LINE_LAYOUT).finish();
    system.clear_log();
  }

  template <class Statement>
  std::optional<Condition> failure_of(Statement&& statement) {
    try {
      statement();
    } catch (const units::RunFailure& failure) {
      return failure.condition();
    }
    return std::nullopt;
  }

  std::optional<Condition> close(std::int16_t unit, std::optional<CloseStatus> given = std::nullopt) {
    return failure_of([&] { units::close_unit(runtime, unit, given); });
  }

  UnitRecord* unit(std::int16_t number) const { return runtime.units.find(number); }

  MemoryPlatform system;
  units::Runtime runtime{system};
  std::size_t baseline = 0;
};

// --- The status --------------------------------------------------------------------

struct StatusCase {
  const char* label;
  bool scratch;  // opened without a name
  std::optional<CloseStatus> given;
  std::optional<Condition> condition;
  bool file_kept;
  Lines calls;
};

class CloseStatusTable : public CloseTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CloseStatusTable, KeepsOrDeletesTheFile) {
  const StatusCase& c = GetParam();
  if (c.scratch) {
    open(11, std::nullopt);
  } else {
    system.add_file("named.dat", "contents");
    open(11, "named.dat", status(StatusSetting::old_file));
  }
  const std::string name = c.scratch ? "ZZ004242" : "named.dat";
  EXPECT_EQ(close(11, c.given), c.condition);
  EXPECT_EQ(close_calls(system), c.calls);
  EXPECT_EQ(system.has_file(name), c.file_kept);
  if (c.condition) {
    // KEEP for a scratch unit: the file is closed, the unit stays, and close
    // all deletes the file at the end of the process.
    ASSERT_NE(unit(11), nullptr);
    system.clear_log();
    EXPECT_EQ(failure_of([&] { units::close_all(runtime); }), std::nullopt);
    EXPECT_EQ(close_calls(system), Lines{"remove ZZ004242 -> ok"});
    EXPECT_FALSE(system.has_file(name));
  }
  EXPECT_EQ(unit(11), nullptr);
  EXPECT_EQ(system.live_allocations(), baseline);
}

INSTANTIATE_TEST_SUITE_P(
    Close, CloseStatusTable,
    ::testing::Values(
        StatusCase{"named_default_keeps", false, std::nullopt, std::nullopt, true, {"close 5"}},
        StatusCase{"named_keep", false, CloseStatus::keep, std::nullopt, true, {"close 5"}},
        StatusCase{"named_delete",
                   false,
                   CloseStatus::remove,
                   std::nullopt,
                   false,
                   {"close 5", "remove named.dat -> ok"}},
        StatusCase{"scratch_default_deletes",
                   true,
                   std::nullopt,
                   std::nullopt,
                   false,
                   {"close 5", "remove ZZ004242 -> ok"}},
        StatusCase{"scratch_delete",
                   true,
                   CloseStatus::remove,
                   std::nullopt,
                   false,
                   {"close 5", "remove ZZ004242 -> ok"}},
        StatusCase{
            "scratch_keep_fails", true, CloseStatus::keep, Condition::keep_scratch, true, {"close 5"}}),
    [](const ::testing::TestParamInfo<StatusCase>& tested) { return std::string(tested.param.label); });

// --- Buffered output and writing state ----------------------------------------------

TEST_F(CloseTest, BufferedOutputIsWrittenOutBeforeTheClose) {
  open(21, "out.txt", status(StatusSetting::new_file));
  write_line(21);
  write_line(21);
  EXPECT_EQ(system.file_text("out.txt"), "");  // the lines wait in the buffer
  EXPECT_EQ(close(21, CloseStatus::keep), std::nullopt);
  const Lines expected{"write 5 a line\r\na line\r\n", "close 5"};
  EXPECT_EQ(close_calls(system), expected);
  EXPECT_EQ(system.file_text("out.txt"), "a line\r\na line\r\n");
}

TEST_F(CloseTest, DeleteDropsTheBufferedOutput) {
  open(21, "out.txt", status(StatusSetting::new_file));
  write_line(21);
  EXPECT_EQ(close(21, CloseStatus::remove), std::nullopt);
  const Lines expected{"close 5", "remove out.txt -> ok"};
  EXPECT_EQ(close_calls(system), expected);
  EXPECT_FALSE(system.has_file("out.txt"));
}

TEST_F(CloseTest, NewFileWithNothingWrittenStaysEmpty) {
  open(21, "empty.txt", status(StatusSetting::new_file));
  ASSERT_TRUE(unit(21)->writing);
  EXPECT_EQ(close(21), std::nullopt);
  EXPECT_EQ(close_calls(system), Lines{"close 5"});
  EXPECT_EQ(system.file_text("empty.txt"), "");
}

TEST_F(CloseTest, OutsideWritingStateTheBufferIsNotWritten) {
  system.add_file("old.txt", "old");
  open(11, "old.txt", status(StatusSetting::old_file));
  UnitRecord* record = unit(11);
  ASSERT_FALSE(record->writing);
  // Bytes in the buffer from a read are no output.
  record->buffer[0] = 'x';
  record->fill = 1;
  EXPECT_EQ(close(11), std::nullopt);
  EXPECT_EQ(close_calls(system), Lines{"close 5"});
  EXPECT_EQ(system.file_text("old.txt"), "old");
}

TEST_F(CloseTest, ConsoleKindDeviceGetsItsLineEnd) {
  struct DeviceCase {
    const char* name;
    platform::Handle handle;
  };
  for (const DeviceCase c : {DeviceCase{"PRN", 4}, DeviceCase{"ERR", 2}, DeviceCase{"LPT1.LST", 4}}) {
    SCOPED_TRACE(c.name);
    open(7, c.name);
    // A console-kind device takes carriage-controlled records at once: the
    // first character ("a") is the control, the line end waits.
    units::FormattedWrite(runtime, 7, LINE_LAYOUT).finish();
    EXPECT_EQ(system.writes_to(c.handle), std::vector<std::string>{" line"});
    system.clear_log();
    EXPECT_EQ(close(7), std::nullopt);
    const std::string h = std::to_string(c.handle);
    // Its pending line ended, and no system close of a standard handle.
    const Lines expected{"write " + h + " \r\n"};
    EXPECT_EQ(close_calls(system), expected);
    EXPECT_EQ(unit(7), nullptr);

    // Not in writing state: nothing at all.
    open(7, c.name);
    EXPECT_EQ(close(7, CloseStatus::remove), std::nullopt);
    EXPECT_EQ(close_calls(system), Lines{});
  }
  EXPECT_EQ(system.live_allocations(), baseline);
}

// On a device the last line end is the end of the output there: a failure
// to write it is reported, and the unit is closed again with nothing left
// to write. On the console the close's line end may be the dialogue's, and
// is not examined.
TEST_F(CloseTest, ConsoleKindLineEndFailureIsReportedOnADevice) {
  open(7, "PRN");
  write_line(7);
  Fault refused{SysOp::write};
  refused.handle = 4;
  refused.error = SysError::access_denied;
  system.add_fault(refused);
  EXPECT_EQ(close(7), Condition::write_refused);
  EXPECT_EQ(runtime.current_name.view(), "PRN");
  ASSERT_NE(unit(7), nullptr);
  EXPECT_EQ(close(7), std::nullopt);
  EXPECT_EQ(unit(7), nullptr);

  open(7, "CON");
  write_line(7);
  refused.handle = platform::STDOUT_HANDLE;
  system.add_fault(refused);
  EXPECT_EQ(close(7), std::nullopt);
  EXPECT_EQ(unit(7), nullptr);
}

TEST_F(CloseTest, BinaryDeviceGetsNoLineEnd) {
  OpenSettings binary;
  binary.form = FormSetting::binary;
  open(7, "ERR", binary);
  unit(7)->writing = true;
  EXPECT_EQ(close(7), std::nullopt);
  EXPECT_EQ(close_calls(system), Lines{});
}

TEST_F(CloseTest, UnitOnTheConsoleEndsThePendingConsoleLine) {
  open(7, "CON");
  units::console_write(runtime, PROMPT_LAYOUT);
  system.clear_log();
  ASSERT_TRUE(runtime.console.line_pending());
  EXPECT_EQ(close(7), std::nullopt);
  EXPECT_EQ(close_calls(system), Lines{"write 1 \r\n"});
  EXPECT_FALSE(runtime.console.line_pending());
  EXPECT_EQ(unit(7), nullptr);
}

TEST_F(CloseTest, SystemOpenedDeviceIsClosedButNeverDeleted) {
  open(7, "NUL");
  write_line(7);
  // DELETE drops the buffered line; the line end of the console kind still goes out.
  EXPECT_EQ(close(7, CloseStatus::remove), std::nullopt);
  const Lines expected{"write 5 \r\n", "close 5"};
  EXPECT_EQ(close_calls(system), expected);
  open(7, "nul.out");
  EXPECT_EQ(close(7), std::nullopt);
  EXPECT_EQ(close_calls(system), Lines{"close 5"});
}

// --- Failures ----------------------------------------------------------------------

struct WriteFailureCase {
  const char* label;
  SysError error;
  std::size_t transfer;
  Condition condition;
};

class CloseWriteFailure : public CloseTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(CloseWriteFailure, UnitStaysAndCloseAllKeepsTheFile) {
  const WriteFailureCase& c = GetParam();
  open(21, "out.txt", status(StatusSetting::new_file));
  write_line(21);
  Fault full{SysOp::write};
  full.handle = 5;
  full.error = c.error;
  full.transfer = c.transfer;
  system.add_fault(full);
  EXPECT_EQ(close(21, CloseStatus::keep), c.condition);
  ASSERT_NE(unit(21), nullptr);
  EXPECT_EQ(close_calls(system), Lines{"write 5 a line\r\n"});

  // Process end: nothing left to write, the file closed and kept.
  system.clear_log();
  EXPECT_EQ(failure_of([&] { units::close_all(runtime); }), std::nullopt);
  EXPECT_EQ(close_calls(system), Lines{"close 5"});
  EXPECT_EQ(unit(21), nullptr);
  EXPECT_EQ(system.file_text("out.txt"), std::string("a line\r\n").substr(0, c.transfer));
  EXPECT_EQ(system.live_allocations(), baseline);
}

INSTANTIATE_TEST_SUITE_P(
    Close, CloseWriteFailure,
    ::testing::Values(WriteFailureCase{"device_full", SysError::device_full, 0, Condition::device_full},
                      WriteFailureCase{"nothing_stored", SysError::none, 0, Condition::device_full},
                      WriteFailureCase{"refused", SysError::access_denied, 0, Condition::write_refused},
                      WriteFailureCase{"full_after_part", SysError::device_full, 3, Condition::device_full}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& tested) { return std::string(tested.param.label); });

// A failing system close is reported only where output is at stake: a unit
// in writing state, or one written since its open (its writing state since
// cleared by a read). The unit is closed all the same.
TEST_F(CloseTest, SystemCloseFailureIsReportedWhereOutputIsAtStake) {
  struct Case {
    const char* what;
    bool create;
    bool write;
    bool read_after;
    bool reported;
  };
  const Case cases[] = {
      {"only read", false, false, true, false},
      {"created, nothing written", true, false, false, true},
      {"written", false, true, false, true},
      {"written, then read", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.create) system.add_file("f", "xyz");
    // Formatted direct records of 1 character and their CR LF.
    OpenSettings settings = status(c.create ? StatusSetting::new_file : StatusSetting::old_file);
    settings.access = units::AccessSetting::direct;
    settings.form = FormSetting::formatted;
    settings.record_length = 1;
    open(11, "f", settings);
    if (c.write) write_line(11);
    if (c.read_after) {
      unsigned char byte = 0;
      const units::Destination destinations[] = {{&byte, 1}};
      units::read_record(runtime, 11, 1, destinations);
    }
    Fault bad{SysOp::close};
    bad.error = SysError::other;
    system.add_fault(bad);
    std::optional<units::RunFailure> failure;
    try {
      units::close_unit(runtime, 11);
    } catch (const units::RunFailure& raised) {
      failure = raised;
    }
    EXPECT_EQ(failure.has_value(), c.reported);
    if (failure) {
      EXPECT_EQ(failure->condition(), Condition::write_refused);
      EXPECT_EQ(failure->cause(), "close failed: simulated error 5");
      EXPECT_EQ(runtime.statement, units::StatementKind::close);
      EXPECT_EQ(runtime.current_name.view(), "f");
    }
    EXPECT_EQ(unit(11), nullptr);
    EXPECT_EQ(system.live_allocations(), baseline);
    EXPECT_TRUE(system.has_file("f"));
    system.remove_file("f");
  }
}

// The name a report shows is the runtime's own copy: a report written after
// the close, before the next statement names one, still names the closed
// unit's file, not the freed record's bytes.
TEST_F(CloseTest, ReportAfterTheCloseStillNamesTheClosedFile) {
  system.add_file("KOLBANDE.94", "x");
  open(11, "KOLBANDE.94");
  EXPECT_EQ(close(11), std::nullopt);
  ASSERT_EQ(unit(11), nullptr);
  units::write_failure_report(runtime, units::RunFailure(Condition::device_full));
  EXPECT_EQ(system.stderr_text(),
            "\r\nrun-time error F6422: CLOSE(KOLBANDE.94)\r\n- no space left on device\r\n");
}

struct DeleteCase {
  const char* label;
  bool read_only;
  std::optional<SysError> fault;
  std::optional<Condition> condition;
  bool file_kept;
};

class CloseDeleteTable : public CloseTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(CloseDeleteTable, ReportsOnlyARefusedDeletion) {
  const DeleteCase& c = GetParam();
  system.add_file("f", "x", c.read_only);
  open(11, "f");
  if (c.fault) {
    Fault f{SysOp::remove_file};
    f.error = *c.fault;
    system.add_fault(f);
  }
  EXPECT_EQ(close(11, CloseStatus::remove), c.condition);
  EXPECT_EQ(system.has_file("f"), c.file_kept);
  if (c.file_kept) {
    EXPECT_EQ(system.file_text("f"), "x");
  }
  // Whatever happened, process end leaves nothing connected.
  EXPECT_EQ(failure_of([&] { units::close_all(runtime); }), std::nullopt);
  EXPECT_EQ(unit(11), nullptr);
  EXPECT_EQ(system.has_file("f"), c.file_kept);
  EXPECT_EQ(system.live_allocations(), baseline);
}

INSTANTIATE_TEST_SUITE_P(
    Close, CloseDeleteTable,
    ::testing::Values(DeleteCase{"deleted", false, std::nullopt, std::nullopt, false},
                      DeleteCase{"read_only_refused", true, std::nullopt, Condition::delete_refused, true},
                      DeleteCase{"refused", false, SysError::access_denied, Condition::delete_refused, true},
                      DeleteCase{"gone_already", false, SysError::not_found, std::nullopt, true},
                      DeleteCase{"other_failure", false, SysError::other, std::nullopt, true}),
    [](const ::testing::TestParamInfo<DeleteCase>& tested) { return std::string(tested.param.label); });

// --- Closes that do nothing --------------------------------------------------------

TEST_F(CloseTest, UnconnectedUnitAndSecondCloseDoNothing) {
  system.clear_log();
  for (const std::int16_t u : {std::int16_t{11}, std::int16_t{21}, std::int16_t{-32768}, std::int16_t{7}}) {
    EXPECT_EQ(close(u, CloseStatus::keep), std::nullopt);
    EXPECT_EQ(close(u, CloseStatus::remove), std::nullopt);
  }
  EXPECT_EQ(close_calls(system), Lines{});
  EXPECT_EQ(runtime.statement, units::StatementKind::close);

  system.add_file("f", "x");
  open(11, "f");
  EXPECT_EQ(close(11), std::nullopt);
  EXPECT_EQ(close(11), std::nullopt);
  EXPECT_EQ(close(11, CloseStatus::remove), std::nullopt);
  EXPECT_EQ(close_calls(system), Lines{"close 5"});
  EXPECT_EQ(system.file_text("f"), "x");
}

struct ConsoleCloseCase {
  const char* label;
  bool terminals;  // one shared connection
  std::int16_t unit;
  bool line_end;
};

class ConsoleUnitClose : public ::testing::TestWithParam<ConsoleCloseCase> {};

TEST_P(ConsoleUnitClose, EndsOnlyThePendingLineOfItsSide) {
  const ConsoleCloseCase& c = GetParam();
  MemoryPlatform own;
  own.set_terminals(c.terminals, c.terminals);
  units::Runtime console_runtime(own);
  units::console_set_up(console_runtime);
  units::console_write(console_runtime, PROMPT_LAYOUT);
  own.clear_log();
  units::close_unit(console_runtime, c.unit);
  EXPECT_EQ(close_calls(own), c.line_end ? Lines{"write 1 \r\n"} : Lines{});
  EXPECT_EQ(console_runtime.console.line_pending(), !c.line_end);
  // A second close finds no line pending.
  own.clear_log();
  units::close_unit(console_runtime, c.unit);
  EXPECT_EQ(close_calls(own), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Close, ConsoleUnitClose,
                         ::testing::Values(ConsoleCloseCase{"separate_unit_6", false, 6, true},
                                           ConsoleCloseCase{"separate_unit_0", false, 0, true},
                                           // The input connection never has a line pending.
                                           ConsoleCloseCase{"separate_unit_5", false, 5, false},
                                           ConsoleCloseCase{"shared_unit_5", true, 5, true},
                                           ConsoleCloseCase{"shared_unit_6", true, 6, true},
                                           ConsoleCloseCase{"other_unit", false, 7, false}),
                         [](const ::testing::TestParamInfo<ConsoleCloseCase>& tested) {
                           return std::string(tested.param.label);
                         });

TEST_F(CloseTest, ReopenOfAConsoleUnitClosesItsConsoleConnectionFirst) {
  units::console_write(runtime, PROMPT_LAYOUT);
  system.clear_log();
  units::open_unit(runtime, 6, "listing.txt", status(StatusSetting::new_file));
  // The pending console line is ended before the file is opened.
  const std::vector<SysCall>& calls = system.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().op, SysOp::write);
  EXPECT_EQ(calls.front().data, "\r\n");
  EXPECT_FALSE(runtime.console.line_pending());
  ASSERT_NE(unit(6), nullptr);
  // Closed, unit 6 reaches the console again.
  EXPECT_EQ(close(6), std::nullopt);
  EXPECT_EQ(unit(6), nullptr);
  EXPECT_TRUE(system.has_file("listing.txt"));
}

// --- Close all ------------------------------------------------------------------------

TEST_F(CloseTest, CloseAllClosesInTableOrderWithDefaultStatus) {
  system.add_file("kept.dat", "k");
  open(30, "kept.dat");                                      // entry 1, handle 5
  open(31, "gap.dat");                                       // entry 2, handle 6, closed below
  open(32, std::nullopt);                                    // entry 3, handle 7, scratch
  open(33, "written.txt", status(StatusSetting::new_file));  // entry 4, handle 8
  write_line(33);
  EXPECT_EQ(close(31, CloseStatus::remove), std::nullopt);
  open(34, "PRN");  // entry 2 again
  write_line(34);
  system.clear_log();

  EXPECT_EQ(failure_of([&] { units::close_all(runtime); }), std::nullopt);
  EXPECT_EQ(runtime.statement, units::StatementKind::close);
  // PRN's record went out when it was written; its close ends the line.
  const Lines expected{"close 5", "write 4 \r\n", "close 7", "remove ZZ004242 -> ok", "write 8 a line\r\n",
                       "close 8"};
  EXPECT_EQ(close_calls(system), expected);
  for (std::size_t i = 1; i < units::UNIT_TABLE_SIZE; ++i) {
    EXPECT_EQ(runtime.units.entry(i).unit, -32768);
    EXPECT_EQ(runtime.units.entry(i).record, nullptr);
  }
  EXPECT_EQ(system.file_text("kept.dat"), "k");
  EXPECT_EQ(system.file_text("written.txt"), "a line\r\n");
  EXPECT_FALSE(system.has_file("ZZ004242"));
  EXPECT_EQ(system.live_allocations(), baseline);

  // With nothing connected, close all does nothing.
  system.clear_log();
  units::close_all(runtime);
  EXPECT_EQ(close_calls(system), Lines{});
}

TEST_F(CloseTest, CloseAllFailureLeavesTheRestForTheNextRound) {
  open(30, "a.txt", status(StatusSetting::new_file));
  write_line(30);
  open(31, "b.txt", status(StatusSetting::new_file));
  write_line(31);
  Fault full{SysOp::write};
  full.handle = 5;
  full.error = SysError::device_full;
  system.add_fault(full);
  EXPECT_EQ(failure_of([&] { units::close_all(runtime); }), Condition::device_full);
  EXPECT_NE(unit(30), nullptr);
  EXPECT_NE(unit(31), nullptr);
  // The end of the process starts closing again: the failed unit has
  // nothing left to write, the other is written out.
  system.clear_log();
  EXPECT_EQ(failure_of([&] { units::close_all(runtime); }), std::nullopt);
  const Lines expected{"close 5", "write 6 a line\r\n", "close 6"};
  EXPECT_EQ(close_calls(system), expected);
  EXPECT_EQ(system.file_text("a.txt"), "");
  EXPECT_EQ(system.file_text("b.txt"), "a line\r\n");
  EXPECT_EQ(system.live_allocations(), baseline);
}

}  // namespace
}  // namespace grid2asc::testing
