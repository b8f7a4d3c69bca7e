// The sweep before a run writes: a temporary whose maker is gone is removed,
// one of a run still going is left, told by more than the process number.
#include <gtest/gtest.h>

#include <string>

#include "batch/run/stale_temporaries.h"
#include "batch/run/temporary_names.h"
#include "support/memory_platform.h"

namespace grid2asc::testing {
namespace {

constexpr std::uint32_t SELF = 4242;        // the memory platform's own process
constexpr std::uint64_t SELF_START = 9000;  // and its start
constexpr std::uint32_t OTHER = 77;         // a process running now, started at time 500
constexpr std::uint32_t UNTOLD = 78;        // running, its start not to be had
constexpr std::uint32_t DEAD = 99;          // no process of this number

std::string temporary(std::uint32_t process, std::uint64_t start, const std::string& host = "memory-host") {
  return "out/" + batch::temporary_file_name(process, 0, 0, host, start);
}

struct Case {
  const char* what;
  std::string name;
  bool removed;
  const char* told;  // in the line of a temporary left; "" for none
};

void expect_sweep(MemoryPlatform& system, const std::vector<Case>& cases) {
  for (const Case& c : cases) system.add_file(c.name, std::string_view("half a file"));
  const batch::StaleSweep sweep = batch::sweep_stale_temporaries(system, {"out"});
  std::size_t removed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(!system.has_file(c.name), c.removed);
    removed += c.removed ? 1 : 0;
    std::string line;
    for (const std::string& left : sweep.left) {
      if (left.starts_with(c.name + ":")) line = left;
    }
    if (*c.told == '\0') {
      EXPECT_EQ(line, "");
    } else {
      EXPECT_NE(line.find(c.told), std::string::npos) << line;
    }
  }
  EXPECT_EQ(sweep.removed, removed);
  EXPECT_EQ(sweep.unremovable, std::vector<std::string>{});
}

TEST(StaleTemporaries, TheMakersTimeTellsARunThatDiedFromOneGoing) {
  MemoryPlatform system;
  system.process_starts = {{SELF, SELF_START}, {OTHER, 500}};
  system.running_processes = {OTHER, UNTOLD};
  expect_sweep(system, {
      {"this run's own", temporary(SELF, SELF_START), false, ""},
      // A killed container's first process was 1, as the next one's is.
      {"our number, another start: a run that died", temporary(SELF, SELF_START + 1), true, ""},
      {"our number, an earlier version's name", temporary(SELF, 0), true, ""},
      {"a running process, since its start", temporary(OTHER, 600), false, "which still runs"},
      {"a running process's number, named before it started", temporary(OTHER, 499), true, ""},
      {"a running process whose start cannot be had", temporary(UNTOLD, 5), false, "which still runs"},
      {"a number no process has", temporary(DEAD, 5), true, ""},
      {"another machine's", temporary(SELF, SELF_START + 1, "other-host"), false, "on other-host"},
  });
}

// Where a run cannot tell its own start, its names carry none: one of its
// number without a start may be its own, one with a start is not.
TEST(StaleTemporaries, ARunWithoutAStartOfItsOwnLeavesNamesThatMayBeItsOwn) {
  MemoryPlatform system;
  expect_sweep(system, {
      {"our number without a start", temporary(SELF, 0), false, ""},
      {"our number with a start", temporary(SELF, 12), true, ""},
  });
}

TEST(TemporaryNames, CarryTheMakersStart) {
  const std::string name = batch::temporary_file_name(1, 7, 2, "node-01", 133497264000000000ULL);
  EXPECT_EQ(name, ".grid2asc-batch-1-7-2-133497264000000000@node-01.tmp");
  const auto origin = batch::temporary_origin(name);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->process, 1U);
  EXPECT_EQ(origin->start, 133497264000000000ULL);
  EXPECT_EQ(origin->host, "node-01");
  EXPECT_EQ(batch::temporary_origin(".grid2asc-batch-1-7-2@node-01.tmp")->start, 0U);
  // Four numbers only before a host.
  EXPECT_FALSE(batch::temporary_origin(".grid2asc-batch-1-7-2-5.tmp"));
  EXPECT_FALSE(batch::temporary_origin(".grid2asc-batch-1-7-2-5-6@h.tmp"));
}

}  // namespace
}  // namespace grid2asc::testing
