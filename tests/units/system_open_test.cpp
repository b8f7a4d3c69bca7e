// The system open with a pipe by name: the fall-back never keeps it open
// read-write, where the program would be its own writer and never see the
// end of its input.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/call_lines.h"
#include "support/memory_platform.h"
#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

using units::Mode;
using units::ModeSetting;
using units::OpenSettings;
using units::StatusSetting;

// The in-memory file system, where the file "fifo" is a pipe.
class PipePlatform final : public MemoryPlatform {
 public:
  platform::OpenResult open_existing(const char* name, platform::Device device, platform::Access access,
                                     platform::Share share) override {
    platform::OpenResult opened = MemoryPlatform::open_existing(name, device, access, share);
    opened.is_pipe =
        opened.error == platform::SysError::none && name != nullptr && std::string_view(name) == "fifo";
    return opened;
  }
};

class PipeOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    units::console_set_up(runtime);
    system.add_file("fifo", "bytes");
    system.clear_log();
  }

  std::optional<units::Condition> open_fifo(const OpenSettings& settings) {
    try {
      units::open_unit(runtime, 11, "fifo", settings);
    } catch (const units::RunFailure& failure) {
      return failure.condition();
    }
    return std::nullopt;
  }

  PipePlatform system;
  units::Runtime runtime{system};
};

TEST_F(PipeOpenTest, FallBackOpensAPipeReadOnly) {
  for (const std::optional<StatusSetting> status :
       {std::optional(StatusSetting::old_file), std::optional<StatusSetting>()}) {
    SCOPED_TRACE(status ? "OLD" : "UNKNOWN");
    system.clear_log();
    OpenSettings settings;
    settings.status = status;
    ASSERT_EQ(open_fifo(settings), std::nullopt);
    const units::UnitRecord* unit = runtime.units.find(11);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->mode, Mode::read);
    const Lines expected = status
                               ? Lines{"open fifo rw -> 5", "close 5", "open fifo r -> 5"}
                               : Lines{"exists fifo yes", "open fifo rw -> 5", "close 5", "open fifo r -> 5"};
    EXPECT_EQ(file_calls(system), expected);
    units::close_unit(runtime, 11);
  }
}

// A mode given is the one asked for: one attempt, kept as it is.
TEST_F(PipeOpenTest, ModeGivenIsKept) {
  OpenSettings settings;
  settings.status = StatusSetting::old_file;
  settings.mode = ModeSetting::read_write;
  ASSERT_EQ(open_fifo(settings), std::nullopt);
  EXPECT_EQ(runtime.units.find(11)->mode, Mode::read_write);
  EXPECT_EQ(file_calls(system), (Lines{"open fifo rw -> 5"}));
}

// For status NEW a pipe is a file that is there.
TEST_F(PipeOpenTest, NewFindsThePipeThere) {
  OpenSettings settings;
  settings.status = StatusSetting::new_file;
  EXPECT_EQ(open_fifo(settings), units::Condition::file_exists);
  EXPECT_EQ(runtime.units.find(11), nullptr);
  EXPECT_EQ(file_calls(system), (Lines{"open fifo rw -> 5", "close 5"}));
}

}  // namespace
}  // namespace grid2asc::testing
