// Putting a converted output in place without replacing a file: a hard
// link, else a rename that does not replace, else a failure naming the
// file; never a look first and a rename after. Over the in-memory file
// system, with the link and the rename refused as file systems refuse them.
// Where the system has unnamed files, the output is one until it is named:
// every outcome of the named temporaries' path, with nothing ever named but
// the output itself (and, for --force over a file there, a temporary
// renamed over it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The names the memory platform's folder "out" holds.
std::vector<std::string> names_in_out(const MemoryPlatform& system, const std::vector<std::string>& candidates) {
  std::vector<std::string> found;
  for (const std::string& name : candidates)
    if (system.has_file(name)) found.push_back(name);
  return found;
}

TEST(PlacementTest, AnUnnamedFileIsNamedOnlyWhenItCounts) {
  struct Case {
    const char* name;
    PlacementRules rules;
    bool converted;
    bool output_there;      // a file is under the output's name before the end
    SysError naming_error;  // a failure of the naming itself
    SysError close_error;   // a failure of the close that follows the naming
    std::string message;    // after "out/x.asc: "; empty when all went well
    const char* output;     // what is under out/x.asc afterwards; nullptr: nothing
  };
  const char* const other = "another run's";
  const Case cases[] = {
      {"converted", {}, true, false, SysError::none, SysError::none, "", BYTES},
      {"failed", {}, false, false, SysError::none, SysError::none, "", nullptr},
      {"failed_kept", {.keep_partial = true}, false, false, SysError::none, SysError::none, "", BYTES},
      {"made_meanwhile", {}, true, true, SysError::none, SysError::none,
       "file already exists (it appeared during the conversion); left as it was", other},
      {"forced_over_a_file", {.force = true}, true, true, SysError::none, SysError::none, "", BYTES},
      {"forced_where_none_is", {.force = true}, true, false, SysError::none, SysError::none, "", BYTES},
      {"naming_fails", {}, true, false, SysError::device_full, SysError::none,
       "the converted file could not be put in place: simulated error 28", nullptr},
      {"close_fails", {}, true, false, SysError::none, SysError::other, "could not be closed: simulated error 5",
       nullptr},
      {"close_fails_kept", {.keep_partial = true}, true, false, SysError::none, SysError::other,
       "could not be closed: simulated error 5", BYTES},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryPlatform system;
    system.unnamed_files = true;
    system.add_directory("out");
    batch::UnnamedFiles unnamed;
    TempFileSink sink(system, "out/x.asc", test.rules, 3, nullptr, &unnamed);
    convert_into(sink, system);
    EXPECT_TRUE(sink.unnamed());
    EXPECT_EQ(system.file_count(), 0U) << "an unnamed file has a name before its end";
    if (test.output_there) system.add_file("out/x.asc", std::string_view(other));
    if (test.naming_error != SysError::none)
      system.add_fault({.op = SysOp::name_unnamed, .error = test.naming_error});
    if (test.close_error != SysError::none) system.add_fault({.op = SysOp::close, .error = test.close_error});

    EXPECT_EQ(sink.settle(test.converted), test.message.empty() ? "" : "out/x.asc: " + test.message);
    if (test.output == nullptr) {
      EXPECT_FALSE(system.has_file("out/x.asc"));
    } else {
      EXPECT_EQ(system.file_text("out/x.asc"), test.output);
    }
    const std::string forced_temporary = batch::join_path("out", ".grid2asc-batch-4242-3-0@memory-host.tmp");
    EXPECT_EQ(names_in_out(system, {forced_temporary}), std::vector<std::string>{}) << "a temporary is left";
    EXPECT_EQ(system.file_count(), test.output == nullptr ? 0U : 1U);
    EXPECT_TRUE(system.calls_of(SysOp::create_exclusive).empty());
    // Replaced only by a rename, and only with --force.
    for (const SysCall& call : system.calls_of(SysOp::rename_file)) {
      EXPECT_TRUE(test.rules.force) << call.name;
      EXPECT_EQ(call.data, forced_temporary);
    }
  }
}

// A system or file system without unnamed files: the output is a named
// temporary, and the refusal is remembered for the run's later outputs.
TEST(PlacementTest, WhereUnnamedFilesAreRefusedANamedTemporaryServes) {
  MemoryPlatform system;  // refuses unnamed files, as invalid
  system.add_directory("out");
  batch::UnnamedFiles unnamed;
  for (std::size_t tag : {0U, 1U}) {
    TempFileSink sink(system, "out/x" + std::to_string(tag) + ".asc", PlacementRules{}, tag, nullptr, &unnamed);
    convert_into(sink, system);
    EXPECT_FALSE(sink.unnamed());
    EXPECT_EQ(sink.settle(true), "");
  }
  EXPECT_TRUE(unnamed.refused.load());
  EXPECT_EQ(call_lines(system, {SysOp::create_unnamed, SysOp::create_exclusive}),
            (Lines{"create-unnamed out w -> invalid", "create out/.grid2asc-batch-4242-0-0@memory-host.tmp w -> 5",
                   "create out/.grid2asc-batch-4242-1-0@memory-host.tmp w -> 5"}));
  EXPECT_EQ(system.file_text("out/x1.asc"), BYTES);
  EXPECT_EQ(system.file_count(), 2U);
}

// A folder that is missing is made when the create finds it so, and only
// then: the first output of a folder pays for it.
TEST(PlacementTest, AMissingFolderIsMadeOnlyWhenTheCreateFindsItMissing) {
  MemoryPlatform system;
  system.unnamed_files = true;
  system.add_directory("out");
  batch::UnnamedFiles unnamed;
  for (const char* output : {"out/a/x.asc", "out/a/y.asc"}) {
    TempFileSink sink(system, output, PlacementRules{.make_folders = true}, 0, nullptr, &unnamed);
    convert_into(sink, system);
    EXPECT_EQ(sink.settle(true), "");
  }
  EXPECT_EQ(call_lines(system, {SysOp::create_unnamed, SysOp::make_folder, SysOp::file_status}),
            (Lines{"create-unnamed out/a w -> not_found", "status out/a -> not_found", "status out -> ok",
                   "mkdir out/a -> ok", "create-unnamed out/a w -> 5", "create-unnamed out/a w -> 5"}));
  EXPECT_EQ(system.file_text("out/a/y.asc"), BYTES);
}

}  // namespace
}  // namespace grid2asc::testing
