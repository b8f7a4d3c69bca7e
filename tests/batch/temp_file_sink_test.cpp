// The temporary file of an output, over real files: put in place under the
// output's name, or removed, and a temporary file that cannot be removed
// told rather than left behind in silence.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "batch/run/temp_file_sink.h"
#include "platform/posix_platform.h"
#include "support/fault_platform.h"
#include "support/scratch_folder.h"

namespace grid2asc::testing {
namespace {

namespace fs = std::filesystem;

using batch::PlacementRules;
using batch::TempFileSink;
using platform::SysError;

constexpr char OUTPUT_BYTES[] = "converted lines\r\n";

// The conversion's end with a removal of the temporary file that fails:
// the output stays in place where it was to be put, and the message names
// the file left behind.
TEST(TempFileSinkTest, ATemporaryFileThatCannotBeRemovedIsTold) {
  struct Case {
    const char* name;
    bool converted;
    bool keep_partial;
    bool output_kept;
    std::string message;  // after the output's name (or alone, when empty)
  };
  const Case cases[] = {
      {"converted", true, false, true, ": put in place, but "},
      {"failed_kept_partial", false, true, true, ": put in place, but "},
      {"failed", false, false, false, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchFolder folder("grid2asc-temp-sink");
    platform::PosixPlatform real;
    FaultPlatform system(real);
    system.add_fault(
        {.op = SysOp::remove_file, .persistent = true, .error = SysError::access_denied, .code = EACCES});
    const std::string output = (folder / "out.asc").string();
    TempFileSink sink(system, output, PlacementRules{.keep_partial = test.keep_partial}, 7);

    const platform::OpenResult created = sink.create(platform::Access::write, platform::Share::deny_write);
    ASSERT_EQ(created.error, SysError::none);
    const auto* bytes = reinterpret_cast<const unsigned char*>(OUTPUT_BYTES);
    ASSERT_EQ(sink.write(created.handle, bytes, sizeof OUTPUT_BYTES - 1).count, sizeof OUTPUT_BYTES - 1);
    ASSERT_EQ(sink.close(created.handle).error, SysError::none);
    const std::string temporary = sink.temporary_name();

    const std::string message = sink.settle(test.converted);
    EXPECT_EQ(message, (test.message.empty() ? "" : output + test.message) + "the temporary file " +
                           temporary + " could not be removed: " + real.describe(EACCES) +
                           "; it is left behind");
    EXPECT_EQ(folder.contents(fs::path(temporary).filename()), OUTPUT_BYTES);
    if (test.output_kept) {
      EXPECT_EQ(folder.contents("out.asc"), OUTPUT_BYTES);
    } else {
      EXPECT_FALSE(fs::exists(output));
    }
  }
}

// A stop that comes after the last write leaves a converted output to be
// put in place; one that refuses a write takes the output away, whatever
// --keep-partial says.
TEST(TempFileSinkTest, AStopPlacesOnlyAnOutputWhoseWritesAllWentThrough) {
  struct Case {
    const char* name;
    bool stop_before_last_write;
    bool converted;
    bool keep_partial;
    bool placed;
  };
  const Case cases[] = {
      {"stopped_after_the_last_write", false, true, false, true},
      {"stopped_after_the_last_write_kept_partial", false, true, true, true},
      {"stopped_part_way", true, false, false, false},
      {"stopped_part_way_kept_partial", true, false, true, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchFolder folder("grid2asc-temp-sink");
    platform::PosixPlatform system;
    std::atomic<bool> stop{false};
    const std::string output = (folder / "out.asc").string();
    TempFileSink sink(system, output, PlacementRules{.keep_partial = test.keep_partial, .fsync = true}, 3,
                      &stop);
    const platform::OpenResult created = sink.create(platform::Access::write, platform::Share::deny_write);
    ASSERT_EQ(created.error, SysError::none);
    const auto* bytes = reinterpret_cast<const unsigned char*>(OUTPUT_BYTES);
    ASSERT_EQ(sink.write(created.handle, bytes, 4).count, 4U);
    if (test.stop_before_last_write) stop.store(true);
    const bool last_written = sink.write(created.handle, bytes + 4, sizeof OUTPUT_BYTES - 5).error == SysError::none;
    EXPECT_EQ(last_written, !test.stop_before_last_write);
    stop.store(true);
    ASSERT_EQ(sink.close(created.handle).error, SysError::none);
    EXPECT_EQ(sink.settle(test.converted), "");
    EXPECT_EQ(sink.placed(), test.placed);
    EXPECT_EQ(fs::exists(output), test.placed);
    if (test.placed) {
      EXPECT_EQ(folder.contents("out.asc"), OUTPUT_BYTES);
    }
    EXPECT_FALSE(fs::exists(sink.temporary_name()));
  }
}

}  // namespace
}  // namespace grid2asc::testing

#endif
