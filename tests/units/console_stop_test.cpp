// The stop statement, finish_pending_line and console_close: what they write,
// how they move the pending line end, and that none of their writes is
// ever examined.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "units/console_fixture.h"
#include "units/console_write.h"

namespace grid2asc::testing {
namespace {

using units::LayoutItem;

constexpr std::array RECORD_LAYOUT{LayoutItem::text(" Normal end -stop")};

// Runs the stop statement: true when it ended the program by a
// ProcessStop, as a stop must; a failure it raises fails the test.
bool stops(units::Runtime& runtime) {
  try {
    units::stop(runtime);
  } catch (const units::ProcessStop&) {
    return true;
  }
  return false;
}

class ConsoleEndTest : public ConsoleTest {};

TEST_F(ConsoleEndTest, StopAfterARecordEndsTheLineBeforeAndAfterItsMessage) {
  set_up_console();
  units::console_write(runtime, RECORD_LAYOUT);
  system.clear_log();

  EXPECT_TRUE(stops(runtime));
  const Writes stop_writes = stdout_writes();
  ASSERT_EQ(stop_writes, (Writes{"\r\n", "Stop - Program terminated.\r\n"}));
  EXPECT_EQ(stop_writes[1].size(), 28U);
  EXPECT_TRUE(runtime.console.line_pending());

  units::console_close(runtime);
  EXPECT_EQ(stdout_writes(), (Writes{"\r\n", "Stop - Program terminated.\r\n", "\r\n"}));
  EXPECT_FALSE(runtime.console.line_pending());
  EXPECT_EQ(system.stderr_text(), "");
}

TEST_F(ConsoleEndTest, StopWithNoLinePendingWritesItsMessageAlone) {
  set_up_console();
  EXPECT_TRUE(stops(runtime));
  units::console_close(runtime);
  EXPECT_EQ(stdout_writes(), (Writes{"Stop - Program terminated.\r\n"}));
}

TEST_F(ConsoleEndTest, FinishPendingLineLeavesTheLinePending) {
  set_up_console();
  units::console_write(runtime, RECORD_LAYOUT);
  units::finish_pending_line(runtime);
  units::finish_pending_line(runtime);
  EXPECT_TRUE(runtime.console.line_pending());
  units::console_write(runtime, RECORD_LAYOUT);
  EXPECT_EQ(stdout_writes(), (Writes{"Normal end -stop", "\r\n", "\r\n", "\r\n", "Normal end -stop"}));
}

TEST_F(ConsoleEndTest, ConsoleCloseEndsAPendingLineOnce) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared connection" : "separate connections");
    OwnConsole own(shared);
    units::console_close(own.runtime);  // nothing pending yet
    units::console_write(own.runtime, RECORD_LAYOUT);
    units::console_close(own.runtime);
    units::console_close(own.runtime);
    EXPECT_EQ(own.stdout_writes(), (Writes{"Normal end -stop", "\r\n"}));
  }
}

TEST_F(ConsoleEndTest, FailingWritesOfTheEndAreLostWithoutAReport) {
  const platform::SysError errors[] = {platform::SysError::device_full, platform::SysError::access_denied,
                                       platform::SysError::other};
  for (const platform::SysError error : errors) {
    SCOPED_TRACE(static_cast<int>(error));
    OwnConsole own(false);
    units::console_write(own.runtime, RECORD_LAYOUT);
    own.system.add_fault(
        Fault{.op = SysOp::write, .persistent = true, .error = error, .handle = platform::STDOUT_HANDLE});

    EXPECT_NO_THROW(units::finish_pending_line(own.runtime));
    EXPECT_TRUE(stops(own.runtime));  // a ProcessStop, not a RunFailure
    EXPECT_NO_THROW(units::console_close(own.runtime));
    EXPECT_FALSE(own.runtime.console.line_pending());
    EXPECT_EQ(own.system.stdout_text(), "Normal end -stop");
    // Every one of them was tried.
    EXPECT_EQ(own.stdout_writes(),
              (Writes{"Normal end -stop", "\r\n", "\r\n", "Stop - Program terminated.\r\n", "\r\n"}));
  }
}

}  // namespace
}  // namespace grid2asc::testing
