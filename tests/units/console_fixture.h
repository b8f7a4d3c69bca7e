// A runtime over the in-memory platform with only the console set up, for
// driving the console statements one at a time.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/memory_platform.h"
#include "units/console.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::units {

// Failures show as their error numbers in test messages.
[[maybe_unused]] static void PrintTo(Condition condition, std::ostream* out) {
  *out << 'F' << error_number(condition);
}

}  // namespace grid2asc::units

namespace grid2asc::testing {

// The bytes of each system write, in order.
using Writes = std::vector<std::string>;

// Runs `statement`; the condition it fails with, or nothing.
template <class Statement>
std::optional<units::Condition> failure_of(Statement&& statement) {
  try {
    std::forward<Statement>(statement)();
  } catch (const units::RunFailure& failure) {
    return failure.condition();
  }
  return std::nullopt;
}

class ConsoleTest : public ::testing::Test {
 protected:
  // Call after choosing the terminals: the console asks about them here.
  // The log starts afresh, so it holds the statements' calls only.
  void set_up_console() {
    units::console_set_up(runtime);
    system.clear_log();
  }

  Writes stdout_writes() const { return system.writes_to(platform::STDOUT_HANDLE); }

  MemoryPlatform system;
  units::Runtime runtime{system};
};

// A platform and a runtime of their own with the console set up, for a case
// in a loop over configurations or inputs. `prepare` chooses the terminals
// and the input before the console asks about them.
class OwnConsole {
 public:
  explicit OwnConsole(const std::function<void(MemoryPlatform&)>& prepare) {
    prepare(system);
    units::console_set_up(runtime);
  }
  // Both handles terminals (one shared connection) or neither.
  explicit OwnConsole(bool shared)
      : OwnConsole([shared](MemoryPlatform& memory) { memory.set_terminals(shared, shared); }) {}
  OwnConsole(const OwnConsole&) = delete;
  OwnConsole& operator=(const OwnConsole&) = delete;

  Writes stdout_writes() const { return system.writes_to(platform::STDOUT_HANDLE); }

  MemoryPlatform system;
  units::Runtime runtime{system};
};

}  // namespace grid2asc::testing
