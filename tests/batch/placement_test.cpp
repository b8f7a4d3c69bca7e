// Putting a converted output in place without replacing a file: a hard
// link, else a rename that does not replace, else a failure naming the
// file; never a look first and a rename after. Over the in-memory file
// system, with the link and the rename refused as file systems refuse them.
#include <gtest/gtest.h>

#include <string>

#include "batch/model/path_names.h"
#include "batch/run/temp_file_sink.h"
#include "support/call_lines.h"
#include "support/memory_platform.h"

namespace grid2asc::testing {
namespace {

using batch::PlacementRules;
using batch::TempFileSink;
using platform::SysError;

constexpr char BYTES[] = "converted lines\r\n";

// Creates the temporary, writes and closes it, as the run does.
void convert_into(TempFileSink& sink, MemoryPlatform& system) {
  const platform::OpenResult created = sink.create(platform::Access::write, platform::Share::deny_write);
  ASSERT_EQ(created.error, SysError::none);
  const auto* data = reinterpret_cast<const unsigned char*>(BYTES);
  ASSERT_EQ(system.write(created.handle, data, sizeof BYTES - 1).count, sizeof BYTES - 1);
  ASSERT_EQ(sink.close(created.handle).error, SysError::none);
}

TEST(PlacementTest, WithoutReplacingOnEveryPath) {
  struct Case {
    const char* name;
    SysError link_error;    // none: the link is made
    SysError rename_error;  // none: the rename is made
    bool made_meanwhile;    // a file appears under the output's name during the conversion
    bool placed;
    std::string message;  // after "out/x.asc: "; empty when all went well
  };
  const Case cases[] = {
      {"linked", SysError::none, SysError::none, false, true, ""},
      {"no_hard_links_renamed", SysError::access_denied, SysError::none, false, true, ""},
      {"linked_lost_race", SysError::none, SysError::none, true, false,
       "file already exists (it appeared during the conversion); left as it was"},
      {"renamed_lost_race", SysError::access_denied, SysError::none, true, false,
       "file already exists (it appeared during the conversion); left as it was"},
      {"neither", SysError::access_denied, SysError::invalid, false, false,
       "the converted file TEMP could not be put in place: no hard link (simulated error 13) and no rename "
       "that leaves a file made meanwhile alone; --force puts it in place by a rename that replaces"},
      {"rename_fails", SysError::access_denied, SysError::device_full, false, false,
       "the converted file TEMP could not be put in place: simulated error 28"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryPlatform system;
    system.add_directory("out");
    if (test.link_error != SysError::none)
      system.add_fault({.op = SysOp::link_file, .error = test.link_error});
    if (test.rename_error != SysError::none) {
      system.add_fault({.op = SysOp::rename_file, .error = test.rename_error});
    }
    TempFileSink sink(system, "out/x.asc", PlacementRules{}, 3);
    convert_into(sink, system);
    const std::string temporary = sink.temporary_name();
    EXPECT_EQ(temporary, batch::join_path("out", ".grid2asc-batch-4242-3-0@memory-host.tmp"));
    if (test.made_meanwhile) system.add_file("out/x.asc", std::string_view("another run's"));

    std::string expected = test.message;
    if (const std::size_t at = expected.find("TEMP"); at != std::string::npos)
      expected.replace(at, 4, temporary);
    EXPECT_EQ(sink.settle(true), expected.empty() ? "" : "out/x.asc: " + expected);
    EXPECT_EQ(sink.placed(), test.placed);
    EXPECT_FALSE(system.has_file(temporary));
    if (test.placed) {
      EXPECT_EQ(system.file_text("out/x.asc"), BYTES);
    }
    if (test.made_meanwhile) {
      EXPECT_EQ(system.file_text("out/x.asc"), "another run's");
    }
    // A look at the output's name followed by a replacing rename is the
    // race this rule keeps out.
    for (const SysCall& call : system.calls_of(SysOp::rename_file)) EXPECT_EQ(call.result, 0U) << call.name;
  }
}

// --fsync: the data flushed before the close, the folder after the output
// is in place; a failing flush fails the file and leaves no output.
TEST(PlacementTest, FsyncFlushesTheFileThenItsFolder) {
  MemoryPlatform system;
  system.add_directory("out");
  TempFileSink sink(system, "out/x.asc", PlacementRules{.fsync = true}, 0);
  convert_into(sink, system);
  EXPECT_EQ(sink.settle(true), "");
  EXPECT_EQ(call_lines(system, {SysOp::sync_file, SysOp::close, SysOp::link_file, SysOp::sync_folder}),
            (Lines{"sync 5 -> ok", "close 5",
                   "link out/.grid2asc-batch-4242-0-0@memory-host.tmp out/x.asc -> ok", "sync out -> ok"}));

  MemoryPlatform failing;
  failing.add_directory("out");
  failing.add_fault({.op = SysOp::sync_file, .error = SysError::other});
  TempFileSink flushed(failing, "out/x.asc", PlacementRules{.fsync = true}, 0);
  convert_into(flushed, failing);
  EXPECT_EQ(flushed.settle(true),
            "out/x.asc: the converted file could not be flushed to disk: simulated error 5");
  EXPECT_FALSE(failing.has_file("out/x.asc"));
  EXPECT_EQ(failing.file_count(), 0U);
}

// Once the run is stopped, the temporary goes whatever the rules say.
TEST(PlacementTest, AStoppedRunRemovesItsTemporary) {
  MemoryPlatform system;
  std::atomic<bool> stop{false};
  TempFileSink sink(system, "x.asc", PlacementRules{.keep_partial = true}, 0, &stop);
  const platform::OpenResult created = sink.create(platform::Access::write, platform::Share::deny_write);
  ASSERT_EQ(created.error, SysError::none);
  stop.store(true);
  const auto* data = reinterpret_cast<const unsigned char*>(BYTES);
  EXPECT_NE(sink.write(created.handle, data, 4).error, SysError::none);
  sink.close(created.handle);
  EXPECT_EQ(sink.settle(false), "");
  EXPECT_EQ(system.file_count(), 0U);
}

}  // namespace
}  // namespace grid2asc::testing
