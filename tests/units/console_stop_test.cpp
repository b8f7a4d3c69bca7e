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
using Writes = std::vector<std::string>;

constexpr std::array RECORD_LAYOUT{LayoutItem::text(" Normal end -stop")};

class ConsoleEndTest : public ConsoleTest {
 protected:
  bool stops() {
    try {
      units::stop(runtime);
    } catch (const units::ProcessStop&) {
      return true;
    }
    return false;
  }
};

TEST_F(ConsoleEndTest, StopAfterARecordEndsTheLineBeforeAndAfterItsMessage) {
  set_up_console();
  units::console_write(runtime, RECORD_LAYOUT);
  system.clear_log();

  EXPECT_TRUE(stops());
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
  EXPECT_TRUE(stops());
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
    MemoryPlatform fresh;
    fresh.set_terminals(shared, shared);
    units::Runtime own(fresh);
    units::console_set_up(own);
    units::console_close(own);  // nothing pending yet
    units::console_write(own, RECORD_LAYOUT);
    units::console_close(own);
    units::console_close(own);
    EXPECT_EQ(fresh.writes_to(platform::STDOUT_HANDLE), (Writes{"Normal end -stop", "\r\n"}));
  }
}

TEST_F(ConsoleEndTest, FailingWritesOfTheEndAreLostWithoutAReport) {
  const platform::SysError errors[] = {platform::SysError::device_full, platform::SysError::access_denied,
                                       platform::SysError::other};
  for (const platform::SysError error : errors) {
    SCOPED_TRACE(static_cast<int>(error));
    MemoryPlatform fresh;
    units::Runtime own(fresh);
    units::console_set_up(own);
    units::console_write(own, RECORD_LAYOUT);
    fresh.add_fault(Fault{.op = SysOp::write, .persistent = true, .error = error, .handle = platform::STDOUT_HANDLE});

    EXPECT_NO_THROW(units::finish_pending_line(own));
    bool stopped = false;
    try {
      units::stop(own);
    } catch (const units::ProcessStop&) {
      stopped = true;
    }
    EXPECT_TRUE(stopped);  // a ProcessStop, not a RunFailure
    EXPECT_NO_THROW(units::console_close(own));
    EXPECT_FALSE(own.console.line_pending());
    EXPECT_EQ(fresh.stdout_text(), "Normal end -stop");
    // Every one of them was tried.
    EXPECT_EQ(fresh.writes_to(platform::STDOUT_HANDLE),
              (Writes{"Normal end -stop", "\r\n", "\r\n", "Stop - Program terminated.\r\n", "\r\n"}));
  }
}

}  // namespace
}  // namespace grid2asc::testing
