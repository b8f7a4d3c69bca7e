// Console writes: the system writes a record turns into, by its
// carriage-control character, the pending line end, its length, and which
// write failures end the run.
#include "units/console_write.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "units/console_fixture.h"

namespace grid2asc::testing {
namespace {

using units::Condition;
using units::LayoutItem;

// One text field as wide as its value: the value is the whole record.
constexpr std::array LINE_LAYOUT{LayoutItem::text_field(0)};

class ConsoleWriteTest : public ConsoleTest {
 protected:
  void write_record(std::string_view record) {
    units::ConsoleWrite(runtime, LINE_LAYOUT).text(record).finish();
  }

  // A record is out and its line end is not; the log starts afresh.
  void leave_line_pending() {
    write_record(" before");
    ASSERT_TRUE(runtime.console.line_pending());
    system.clear_log();
  }
};

// --- Carriage control -----------------------------------------------------------

struct ControlCase {
  const char* title;
  char control;
  bool pending;
  Writes expected;
};

class CarriageControl : public ConsoleWriteTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(CarriageControl, WritesTheLineEndSequenceThenTheTextWithoutItsFirstCharacter) {
  const ControlCase& c = GetParam();
  // The same in both console configurations.
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared connection" : "separate connections");
    OwnConsole own(shared);
    if (c.pending) units::ConsoleWrite(own.runtime, LINE_LAYOUT).text(" before").finish();
    own.system.clear_log();

    units::ConsoleWrite(own.runtime, LINE_LAYOUT).text(std::string(1, c.control) + "TEXT").finish();

    EXPECT_EQ(own.stdout_writes(), c.expected);
    EXPECT_TRUE(own.runtime.console.line_pending());
    EXPECT_EQ(own.system.stderr_text(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, CarriageControl,
    ::testing::Values(ControlCase{"one_no_line_pending", '1', false, {"\r\n\f\b \r", "TEXT"}},
                      ControlCase{"one_line_pending", '1', true, {"\r\n\f\b \r", "TEXT"}},
                      ControlCase{"plus_no_line_pending", '+', false, {"\r", "TEXT"}},
                      ControlCase{"plus_line_pending", '+', true, {"\r", "TEXT"}},
                      ControlCase{"zero_no_line_pending", '0', false, {"\r\n", "TEXT"}},
                      ControlCase{"zero_line_pending", '0', true, {"\r\n\r\n", "TEXT"}},
                      ControlCase{"blank_no_line_pending", ' ', false, {"TEXT"}},
                      ControlCase{"blank_line_pending", ' ', true, {"\r\n", "TEXT"}},
                      ControlCase{"letter_no_line_pending", 'X', false, {"TEXT"}},
                      ControlCase{"letter_line_pending", 'X', true, {"\r\n", "TEXT"}},
                      ControlCase{"digit_two_line_pending", '2', true, {"\r\n", "TEXT"}},
                      ControlCase{"high_byte_line_pending", '\xB1', true, {"\r\n", "TEXT"}},
                      ControlCase{"nul_line_pending", '\0', true, {"\r\n", "TEXT"}}),
    [](const auto& case_info) { return std::string(case_info.param.title); });

// --- Records of a layout --------------------------------------------------------

TEST_F(ConsoleWriteTest, EachRecordOfAStatementIsEndedByTheNextOnesSequence) {
  set_up_console();
  constexpr std::array layout{LayoutItem::text(" first"), LayoutItem::record_break(),
                              LayoutItem::text("0second"), LayoutItem::record_break(),
                              LayoutItem::text("+third")};
  units::console_write(runtime, layout);
  EXPECT_EQ(stdout_writes(), (Writes{"first", "\r\n\r\n", "second", "\r", "third"}));
}

TEST_F(ConsoleWriteTest, LiteralsAndTextFieldsAreJoinedWithTrailingBlanksKept) {
  set_up_console();
  constexpr std::array layout{LayoutItem::text(" Name - "), LayoutItem::text_field(10),
                              LayoutItem::text("|")};
  const std::array<unsigned char, 10> field{'a', 'b', '\t', 0xE9, ' ', ' ', ' ', ' ', ' ', ' '};
  units::ConsoleWrite(runtime, layout).text(field).finish();
  EXPECT_EQ(stdout_writes(), (Writes{"Name - ab\t\xE9      |"}));
}

TEST_F(ConsoleWriteTest, AValueBeyondTheLastFieldStartsANewRecord) {
  set_up_console();
  units::ConsoleWrite(runtime, LINE_LAYOUT).text(" A").text("0B").text("1C").finish();
  EXPECT_EQ(stdout_writes(), (Writes{"A", "\r\n\r\n", "B", "\r\n\f\b \r", "C"}));
}

// --- Empty records ----------------------------------------------------------------

TEST_F(ConsoleWriteTest, AnEmptyFirstRecordWritesNothingButLeavesALinePending) {
  set_up_console();
  units::console_write(runtime, units::Layout{});
  EXPECT_EQ(stdout_writes(), Writes{});
  EXPECT_TRUE(runtime.console.line_pending());
  write_record(" next");
  EXPECT_EQ(stdout_writes(), (Writes{"\r\n", "next"}));
}

TEST_F(ConsoleWriteTest, EmptyRecordsAfterAPendingLineWriteCrLfAlone) {
  set_up_console();
  leave_line_pending();
  // An empty value, then a layout of two record breaks: three records with
  // no characters, each its blank control character alone.
  write_record("");
  constexpr std::array breaks{LayoutItem::record_break(), LayoutItem::record_break()};
  units::console_write(runtime, breaks);
  EXPECT_EQ(stdout_writes(), (Writes{"\r\n", "\r\n", "\r\n", "\r\n"}));
  EXPECT_TRUE(runtime.console.line_pending());
}

TEST_F(ConsoleWriteTest, ARecordOfTheControlCharacterAloneWritesOnlyItsSequence) {
  set_up_console();
  leave_line_pending();
  write_record("0");
  write_record("1");
  EXPECT_EQ(stdout_writes(), (Writes{"\r\n\r\n", "\r\n\f\b \r"}));
}

// --- Long records -----------------------------------------------------------------

TEST_F(ConsoleWriteTest, ARecordOf200CharactersIsAChunkOf132AndOneOf68) {
  set_up_console();
  leave_line_pending();
  write_record(std::string(" ").append(131, 'a').append(68, 'b'));
  EXPECT_EQ(stdout_writes(), (Writes{"\r\n", std::string(131, 'a'), std::string(68, 'b')}));

  // Its line end comes with the next console output.
  system.clear_log();
  write_record(" next");
  EXPECT_EQ(stdout_writes(), (Writes{"\r\n", "next"}));
}

TEST_F(ConsoleWriteTest, TheSequenceComesOnceBeforeTheFirstChunkOnly) {
  set_up_console();
  write_record("1" + std::string(131, 'a') + std::string(68, 'b'));
  EXPECT_EQ(stdout_writes(), (Writes{"\r\n\f\b \r", std::string(131, 'a'), std::string(68, 'b')}));
}

TEST_F(ConsoleWriteTest, ChunksDoNotFollowTheLayoutsItems) {
  set_up_console();
  constexpr std::array layout{LayoutItem::text_field(0), LayoutItem::text_field(0)};
  units::ConsoleWrite(runtime, layout)
      .text(std::string(" ").append(99, 'a'))
      .text(std::string(100, 'b'))
      .finish();
  EXPECT_EQ(stdout_writes(), (Writes{std::string(99, 'a') + std::string(32, 'b'), std::string(68, 'b')}));
}

struct LengthCase {
  std::size_t length;                    // the record's characters, its control character included
  std::vector<std::size_t> chunk_sizes;  // the writes after the line-end sequence
};

TEST_F(ConsoleWriteTest, RecordsAreCutEvery132Characters) {
  const LengthCase cases[] = {
      {2, {1}},
      {131, {130}},
      {132, {131}},
      {133, {131, 1}},
      {264, {131, 132}},
      {265, {131, 132, 1}},
      {400, {131, 132, 132, 4}},
  };
  set_up_console();
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.length);
    leave_line_pending();
    std::string record(c.length, ' ');
    for (std::size_t i = 1; i < c.length; ++i) record[i] = static_cast<char>('a' + i % 26);
    write_record(record);

    Writes expected{"\r\n"};
    std::size_t at = 1;
    for (const std::size_t size : c.chunk_sizes) {
      expected.push_back(record.substr(at, size));
      at += size;
    }
    EXPECT_EQ(stdout_writes(), expected);
  }
}

// --- Write failures ---------------------------------------------------------------

struct FailureCase {
  const char* title;
  int skip;  // standard-output writes let through before the failing one
  platform::SysError error;
  std::size_t transfer;
  std::optional<Condition> expected;
};

class ConsoleWriteFailure : public ConsoleWriteTest, public ::testing::WithParamInterface<FailureCase> {};

// With a line pending and a record of 200 characters, the writes are the
// sequence (0), the first chunk (1) and the second chunk (2).
TEST_P(ConsoleWriteFailure, OnlyChunksThatStoreNothingOrAreRefusedEndTheRun) {
  const FailureCase& c = GetParam();
  set_up_console();
  leave_line_pending();
  system.add_fault(Fault{.op = SysOp::write,
                         .skip = c.skip,
                         .error = c.error,
                         .handle = platform::STDOUT_HANDLE,
                         .transfer = c.transfer});

  const auto failure = failure_of([&] { write_record(std::string(" ").append(199, 'z')); });

  EXPECT_EQ(failure, c.expected);
  if (c.expected) {
    EXPECT_EQ(runtime.statement, units::StatementKind::write);
    EXPECT_EQ(runtime.current_name.view(), "CON");
    EXPECT_EQ(stdout_writes().size(), static_cast<std::size_t>(c.skip + 1));  // nothing after the failure
  } else {
    // The bytes not written are lost; the record ends as usual.
    EXPECT_EQ(stdout_writes(), (Writes{"\r\n", std::string(131, 'z'), std::string(68, 'z')}));
    EXPECT_TRUE(runtime.console.line_pending());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ConsoleWriteFailure,
    ::testing::Values(
        FailureCase{"chunk_device_full", 1, platform::SysError::device_full, 0, Condition::device_full},
        FailureCase{"chunk_access_refused", 1, platform::SysError::access_denied, 0,
                    Condition::write_refused},
        FailureCase{"second_chunk_device_full", 2, platform::SysError::device_full, 0,
                    Condition::device_full},
        FailureCase{"second_chunk_refused_after_part", 2, platform::SysError::access_denied, 5,
                    Condition::write_refused},
        FailureCase{"chunk_device_full_after_part", 1, platform::SysError::device_full, 7, std::nullopt},
        FailureCase{"chunk_other_failure", 1, platform::SysError::other, 0, std::nullopt},
        FailureCase{"chunk_invalid", 1, platform::SysError::invalid, 0, std::nullopt},
        FailureCase{"sequence_device_full", 0, platform::SysError::device_full, 0, std::nullopt},
        FailureCase{"sequence_access_refused", 0, platform::SysError::access_denied, 0, std::nullopt}),
    [](const auto& case_info) { return std::string(case_info.param.title); });

// A short write is completed: the rest is written again, for the line-end
// sequence and for a chunk alike; the rest's failure is then examined as the
// chunk's own.
TEST_F(ConsoleWriteTest, ShortWritesAreCompleted) {
  struct Case {
    const char* title;
    std::vector<Fault> faults;
    Writes writes;
    std::optional<Condition> expected;
  };
  const auto stdout_fault = [](int skip, platform::SysError error, std::size_t transfer) {
    return Fault{.op = SysOp::write,
                 .skip = skip,
                 .error = error,
                 .handle = platform::STDOUT_HANDLE,
                 .transfer = transfer};
  };
  const std::string first(131, 'z');
  const std::string second(68, 'z');
  const Case cases[] = {
      {"sequence",
       {stdout_fault(0, platform::SysError::none, 1)},
       {"\r\n", "\n", first, second},
       std::nullopt},
      {"chunk",
       {stdout_fault(1, platform::SysError::none, 3)},
       {"\r\n", first, first.substr(3), second},
       std::nullopt},
      {"chunk_twice",
       {stdout_fault(2, platform::SysError::none, 60), stdout_fault(1, platform::SysError::none, 3)},
       {"\r\n", first, first.substr(3), first.substr(63), second},
       std::nullopt},
      {"chunk_then_device_full",
       {stdout_fault(1, platform::SysError::none, 3), stdout_fault(2, platform::SysError::device_full, 0)},
       {"\r\n", first, first.substr(3)},
       Condition::device_full},
      {"chunk_then_refused",
       {stdout_fault(2, platform::SysError::none, 3), stdout_fault(3, platform::SysError::access_denied, 0)},
       {"\r\n", first, second, second.substr(3)},
       Condition::write_refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    set_up_console();
    leave_line_pending();
    for (const Fault& fault : c.faults) system.add_fault(fault);
    EXPECT_EQ(failure_of([&] { write_record(" " + std::string(199, 'z')); }), c.expected);
    EXPECT_EQ(stdout_writes(), c.writes);
    units::console_release(runtime);
  }
}

}  // namespace
}  // namespace grid2asc::testing
