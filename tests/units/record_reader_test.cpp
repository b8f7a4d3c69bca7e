// The record read by number on a direct unit over the in-memory platform:
// records read in order need no repositioning, any other record is sought
// first, and record numbers below 1 or past any file offset are out of
// range.
#include "units/record_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/memory_platform.h"
#include "units/console.h"
#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

using units::Condition;
using units::Destination;

constexpr std::int64_t LENGTH = 8;
constexpr std::int64_t INT64_MAX_VALUE = std::numeric_limits<std::int64_t>::max();
// The last record whose first byte has an offset: (n - 1) x 8 <= the largest.
constexpr std::int64_t LAST_ADDRESSABLE = INT64_MAX_VALUE / LENGTH + 1;

class RecordReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    units::console_set_up(runtime);
    system.add_file("GRID.BIN", "record1-record2-record3-");
    units::OpenSettings settings;
    settings.record_length = LENGTH;
    settings.access = units::AccessSetting::direct;
    settings.form = units::FormSetting::unformatted;
    settings.status = units::StatusSetting::old_file;
    units::open_unit(runtime, 11, "GRID.BIN", settings);
    handle = runtime.units.find(11)->handle;
    system.clear_log();
  }

  // Reads record `number` whole; its bytes, or the failure it raised.
  std::string read(std::int64_t number, std::optional<Condition>* failure = nullptr) {
    std::array<char, LENGTH> bytes{};
    const std::array destinations{Destination{bytes.data(), bytes.size()}};
    try {
      units::read_record(runtime, 11, number, destinations);
    } catch (const units::RunFailure& raised) {
      if (failure != nullptr) *failure = raised.condition();
      cause = std::string(raised.cause());
      return {};
    }
    return {bytes.data(), bytes.size()};
  }

  std::vector<std::int64_t> seek_offsets() const {
    std::vector<std::int64_t> offsets;
    for (const SysCall& call : system.calls_of(SysOp::seek, handle)) offsets.push_back(call.offset);
    return offsets;
  }

  MemoryPlatform system;
  units::Runtime runtime{system};
  platform::Handle handle = -1;
  std::string cause;
};

TEST_F(RecordReadTest, RecordsInOrderAreReadWithoutRepositioning) {
  EXPECT_EQ(read(1), "record1-");
  EXPECT_EQ(read(2), "record2-");
  EXPECT_EQ(read(3), "record3-");
  EXPECT_EQ(seek_offsets(), std::vector<std::int64_t>{});
}

TEST_F(RecordReadTest, AnyOtherRecordIsSoughtFirst) {
  EXPECT_EQ(read(3), "record3-");
  EXPECT_EQ(read(1), "record1-");
  EXPECT_EQ(read(2), "record2-");  // follows record 1: read where the file stands
  EXPECT_EQ(read(2), "record2-");
  EXPECT_EQ(seek_offsets(), (std::vector<std::int64_t>{16, 0, 8}));
  EXPECT_EQ(runtime.units.find(11)->current_record, 3);
  EXPECT_EQ(runtime.units.find(11)->file_position, 16);
}

TEST_F(RecordReadTest, AFailedSeekIsAReadErrorOfTheUnit) {
  system.add_fault(Fault{SysOp::seek});
  std::optional<Condition> failure;
  read(2, &failure);
  EXPECT_EQ(failure, Condition::read_error);
  EXPECT_EQ(cause, "read error: simulated error 5");
  EXPECT_EQ(runtime.statement, units::StatementKind::read);
  EXPECT_EQ(runtime.current_name.view(), "GRID.BIN");
  EXPECT_TRUE(system.calls_of(SysOp::read, handle).empty());
}

// Numbers below 1 and numbers whose record starts past the largest file
// offset are out of range, before any call of the system; the last
// addressable record is sought, and is past the end of the file.
struct NumberCase {
  const char* label;
  std::int64_t number;
  Condition condition;
  bool sought;
};

class RecordNumberTable : public RecordReadTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(RecordNumberTable, OutOfRangeBeforeAnySystemCall) {
  const NumberCase& c = GetParam();
  std::optional<Condition> failure;
  read(c.number, &failure);
  EXPECT_EQ(failure, c.condition);
  if (c.sought) {
    EXPECT_EQ(seek_offsets(), std::vector<std::int64_t>{(c.number - 1) * LENGTH});
  } else {
    EXPECT_TRUE(system.calls().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Read, RecordNumberTable,
    ::testing::Values(NumberCase{"zero", 0, Condition::record_number_range, false},
                      NumberCase{"negative", -1, Condition::record_number_range, false},
                      NumberCase{"lowest", std::numeric_limits<std::int64_t>::min(),
                                 Condition::record_number_range, false},
                      NumberCase{"past_the_file", 4, Condition::end_of_file, true},
                      NumberCase{"last_addressable", LAST_ADDRESSABLE, Condition::end_of_file, true},
                      NumberCase{"one_past_the_last_addressable", LAST_ADDRESSABLE + 1,
                                 Condition::record_number_range, false},
                      NumberCase{"highest", INT64_MAX_VALUE, Condition::record_number_range, false}),
    [](const ::testing::TestParamInfo<NumberCase>& tested) { return std::string(tested.param.label); });

}  // namespace
}  // namespace grid2asc::testing
