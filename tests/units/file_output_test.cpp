// How a file unit's output reaches the system, and what each way a system
// write can fall short becomes: a short write is retried for the rest; a
// write that stores nothing for a full device is F6422; every other failure
// is F6421, refused access with its own cause text and the rest in the
// system's own words. No failure passes unreported.
#include "units/file_output.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/memory_platform.h"
#include "units/run_failure.h"
#include "units/runtime.h"
#include "units/unit_record.h"

namespace grid2asc::testing {
namespace {

using platform::SysError;
using units::Condition;

constexpr const char* FILE_NAME = "OUT.TXT";

// 1024 bytes that tell their positions apart.
std::string block() {
  std::string bytes;
  for (int i = 0; i < 1024; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
  return bytes;
}

struct WriteCase {
  const char* title;
  std::vector<Fault> faults;  // on the file's handle
  std::optional<Condition> failure;
  const char* cause;               // the report's cause text, when it fails
  std::size_t stored;              // bytes of the block in the file afterwards
  std::vector<std::size_t> asked;  // the size of each system write, in order
};

Fault write_fault(int skip, SysError error, std::size_t transfer = 0, int code = 0) {
  return Fault{.op = SysOp::write, .skip = skip, .error = error, .code = code, .transfer = transfer};
}

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.title; }

class WriteAll : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteAll, RetriesShortWritesAndReportsEveryFailure) {
  const WriteCase& c = GetParam();
  MemoryPlatform system;
  const platform::OpenResult opened =
      system.create_exclusive(FILE_NAME, platform::Access::read_write, platform::Share::compat);
  ASSERT_EQ(opened.error, SysError::none);
  for (Fault fault : c.faults) {
    fault.handle = opened.handle;
    system.add_fault(fault);
  }
  units::Runtime runtime(system);
  const std::string bytes = block();

  std::optional<Condition> raised;
  std::string cause;
  try {
    units::write_all(runtime, opened.handle, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  } catch (const units::RunFailure& failure) {
    raised = failure.condition();
    cause = failure.cause();
  }
  EXPECT_EQ(raised, c.failure);
  if (c.failure) {
    EXPECT_EQ(cause, c.cause);
  }
  EXPECT_EQ(system.file_text(FILE_NAME), bytes.substr(0, c.stored));
  std::vector<std::size_t> asked;
  for (const std::string& data : system.writes_to(opened.handle)) asked.push_back(data.size());
  EXPECT_EQ(asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    Mapping, WriteAll,
    ::testing::Values(
        WriteCase{"whole_write", {}, std::nullopt, "", 1024, {1024}},
        WriteCase{"short_write_retried",
                  {write_fault(0, SysError::none, 100)},
                  std::nullopt,
                  "",
                  1024,
                  {1024, 924}},
        WriteCase{"short_writes_in_a_row",
                  {Fault{.op = SysOp::write, .persistent = true, .error = SysError::none, .transfer = 400}},
                  std::nullopt,
                  "",
                  1024,
                  {1024, 624, 224}},
        WriteCase{"device_full",
                  {write_fault(0, SysError::device_full)},
                  Condition::device_full,
                  "no space left on device",
                  0,
                  {1024}},
        WriteCase{"device_full_after_a_short_write",
                  {write_fault(0, SysError::none, 300), write_fault(0, SysError::device_full)},
                  Condition::device_full,
                  "no space left on device",
                  300,
                  {1024, 724}},
        WriteCase{"device_full_with_part_stored",
                  {write_fault(0, SysError::device_full, 300)},
                  Condition::device_full,
                  "no space left on device",
                  300,
                  {1024}},
        WriteCase{"nothing_stored_and_no_reason",
                  {write_fault(0, SysError::none, 0)},
                  Condition::device_full,
                  "no space left on device",
                  0,
                  {1024}},
        WriteCase{"access_refused",
                  {write_fault(0, SysError::access_denied)},
                  Condition::write_refused,
                  "write refused: permission denied",
                  0,
                  {1024}},
        WriteCase{"other_failure",
                  {write_fault(0, SysError::other, 0, 5)},
                  Condition::write_refused,
                  "write failed: simulated error 5",
                  0,
                  {1024}},
        WriteCase{"invalid_request",
                  {write_fault(0, SysError::invalid, 0, 9)},
                  Condition::write_refused,
                  "write failed: simulated error 9",
                  0,
                  {1024}},
        WriteCase{"other_failure_after_a_short_write",
                  {write_fault(0, SysError::none, 1000), write_fault(0, SysError::other, 0, 27)},
                  Condition::write_refused,
                  "write failed: simulated error 27",
                  1000,
                  {1024, 24}},
        WriteCase{"not_found_kind",
                  {write_fault(0, SysError::not_found, 0, 6)},
                  Condition::write_refused,
                  "write failed: simulated error 6",
                  0,
                  {1024}}),
    [](const auto& tested) { return std::string(tested.param.title); });

// The unit's buffer is marked empty before its bytes go to the system: when
// the write fails they are gone, and a second write-out has nothing to do.
TEST(WriteOutBuffer, EmptiesTheBufferBeforeTheWrite) {
  MemoryPlatform system;
  const platform::OpenResult opened =
      system.create_exclusive(FILE_NAME, platform::Access::read_write, platform::Share::compat);
  ASSERT_EQ(opened.error, SysError::none);
  system.add_fault(Fault{.op = SysOp::write, .error = SysError::device_full, .handle = opened.handle});
  units::Runtime runtime(system);

  std::array<unsigned char, 16> buffer{'l', 'i', 'n', 'e', '\r', '\n'};
  units::UnitRecord unit;
  unit.handle = opened.handle;
  unit.buffer = buffer.data();
  unit.buffer_size = buffer.size();
  unit.fill = 6;
  EXPECT_THROW(units::write_out_buffer(runtime, unit), units::RunFailure);
  EXPECT_EQ(unit.fill, 0U);
  EXPECT_EQ(unit.file_position, 0);
  units::write_out_buffer(runtime, unit);  // nothing left: no system write
  EXPECT_EQ(system.writes_to(opened.handle).size(), 1U);

  unit.fill = 4;
  units::write_out_buffer(runtime, unit);
  EXPECT_EQ(system.file_text(FILE_NAME), "line");
  EXPECT_EQ(unit.file_position, 4);
}

}  // namespace
}  // namespace grid2asc::testing
