// Console set-up: one shared connection exactly when both standard handles
// are terminals, and no memory left for a connection or its buffer.
#include <gtest/gtest.h>

#include <optional>

#include "units/console_fixture.h"

namespace grid2asc::testing {
namespace {

TEST(ConsoleSetUp, SharesOneConnectionOnlyWhenBothHandlesAreTerminals) {
  struct Case {
    bool stdin_terminal, stdout_terminal, shared;
  };
  for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                       Case{false, false, false}}) {
    SCOPED_TRACE(::testing::Message() << "stdin " << c.stdin_terminal << ", stdout " << c.stdout_terminal);
    MemoryPlatform system;
    system.set_terminals(c.stdin_terminal, c.stdout_terminal, true);
    units::Runtime runtime(system);
    units::console_set_up(runtime);
    EXPECT_EQ(runtime.console.is_shared(), c.shared);
    EXPECT_EQ(runtime.console.input_is_terminal(), c.stdin_terminal);
    EXPECT_FALSE(runtime.console.line_pending());
    // One buffer of 132 bytes for each connection, and nothing written.
    std::size_t buffers = 0;
    for (const SysCall& call : system.calls_of(SysOp::allocate)) buffers += call.size == 132 ? 1 : 0;
    EXPECT_EQ(buffers, c.shared ? 1U : 2U);
    EXPECT_TRUE(system.calls_of(SysOp::write).empty());
    EXPECT_TRUE(system.calls_of(SysOp::read).empty());
  }
}

TEST(ConsoleSetUp, NoMemoryForAConnectionOrItsBufferIsReportedAndLeavesNothing) {
  struct Case {
    bool shared;
    int allocations;  // the allocations a set-up makes
  };
  for (const Case c : {Case{false, 4}, Case{true, 2}}) {
    for (int failing = 0; failing < c.allocations; ++failing) {
      SCOPED_TRACE(::testing::Message() << (c.shared ? "shared" : "separate") << ", allocation " << failing);
      MemoryPlatform system;
      system.set_terminals(c.shared, c.shared);
      system.add_fault(Fault{.op = SysOp::allocate, .skip = failing});
      std::optional<units::Condition> failure;
      {
        units::Runtime runtime(system);
        failure = failure_of([&] { units::console_set_up(runtime); });
        // Process end still runs: the console is not there to end a line.
        EXPECT_NO_THROW(units::console_close(runtime));
      }
      EXPECT_EQ(failure, units::Condition::no_memory);
      EXPECT_EQ(system.live_allocations(), 0U);
      EXPECT_TRUE(system.calls_of(SysOp::write).empty());
    }
  }
}

}  // namespace
}  // namespace grid2asc::testing
