// The open and close statements on the real POSIX platform, with one system
// call made to fail beneath it: what the statement reports, and what it
// leaves on the disk, when the system fails in the middle of a create or at
// the close of a file that was written.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "support/fault_platform.h"
#include "support/scratch_folder.h"
#include "units/formatted_write.h"
#include "units/layout.h"
#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

using platform::SysError;
using units::Condition;
using units::OpenSettings;
using units::StatusSetting;

class PosixStatementsTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // Runs `statement`; the failure it raised, or nothing.
  template <class Statement>
  std::optional<units::RunFailure> failure_of(Statement&& statement) {
    try {
      statement();
    } catch (const units::RunFailure& failure) {
      return failure;
    }
    return std::nullopt;
  }

  ScratchFolder folder_{"grid2asc-statements"};
  FaultCalls calls_;
  platform::PosixPlatform platform_{{}, calls_};
  units::Runtime runtime_{platform_};
};

// A create fails: whether the system made the file or not, its own failure
// is the report, no read-only attempt follows (it would create the file and
// give a connection nothing can be written through), and a file the create
// made and could not take away again is never reported as one that was
// there.
TEST_F(PosixStatementsTest, FailedCreateReportsItsOwnFailure) {
  struct Case {
    const char* what;
    std::optional<StatusSetting> status;
    std::vector<CallFault> faults;
    const char* cause;
    bool file_left;
    // The case fails the move of a new file's descriptor out of 0 to 4,
    // which happens only where one of those is free.
    bool moves = false;
  };
  // The first open is the existence test, the second the create.
  const Case cases[] = {
      {"create fails at once",
       StatusSetting::new_file,
       {{.call = PosixCall::open, .skip = 1, .error = EIO}},
       "open failed: Input/output error",
       false},
      {"create fails at once, status UNKNOWN",
       std::nullopt,
       {{.call = PosixCall::open, .skip = 1, .error = EIO}},
       "open failed: Input/output error",
       false},
      {"the new file's descriptor cannot be moved",
       StatusSetting::new_file,
       {{.call = PosixCall::fcntl, .error = EIO}},
       "open failed: Input/output error",
       false,
       true},
      {"the move fails and the new file cannot be taken away",
       StatusSetting::new_file,
       {{.call = PosixCall::fcntl, .error = EIO}, {.call = PosixCall::unlink, .error = EACCES}},
       "open failed: Input/output error",
       true,
       true},
  };
  // Under an emulator the low descriptors may all be taken by the emulator
  // itself: a new file then lands above them and is never moved.
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const bool low_descriptor_free = probe >= 0 && probe < platform::FIRST_FILE_HANDLE;
  if (probe >= 0) ::close(probe);
  std::vector<std::string> not_shown;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.moves && !low_descriptor_free) {
      not_shown.emplace_back(c.what);
      continue;
    }
    ::unlink(path("KOLBASCE.94").c_str());
    for (const CallFault& fault : c.faults) calls_.add_fault(fault);
    OpenSettings settings;
    settings.status = c.status;
    const int opens_before = calls_.count(PosixCall::open);
    const auto failure = failure_of([&] { units::open_unit(runtime_, 21, path("KOLBASCE.94"), settings); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->condition(), Condition::invalid_request);
    EXPECT_EQ(failure->cause(), c.cause);
    EXPECT_EQ(calls_.count(PosixCall::open) - opens_before, 2) << "an attempt followed the create";
    EXPECT_EQ(runtime_.units.find(21), nullptr);
    EXPECT_EQ(folder_.exists("KOLBASCE.94"), c.file_left);
  }
  if (!not_shown.empty()) {
    GTEST_SKIP() << "no descriptor below " << platform::FIRST_FILE_HANDLE
                 << " is free here, so a new file's descriptor is never moved; not shown: " << not_shown.front()
                 << (not_shown.size() > 1 ? " and more" : "");
  }
}

// The close of a file written through the real system fails (as a network
// file system tells of a write it could not make): reported in the system's
// words, the descriptor gone, the lines on the disk kept. The close of a
// file only read is not reported.
TEST_F(PosixStatementsTest, FailingCloseOfAWrittenFileIsReported) {
  static constexpr std::array LINE_LAYOUT{units::LayoutItem::text("a line")};
  units::console_set_up(runtime_);
  folder_.write("in", "bytes");
  OpenSettings old_file;
  old_file.status = StatusSetting::old_file;
  units::open_unit(runtime_, 11, path("in"), old_file);
  OpenSettings new_file;
  new_file.status = StatusSetting::new_file;
  units::open_unit(runtime_, 21, path("out"), new_file);
  units::FormattedWrite(runtime_, 21, LINE_LAYOUT).finish();

  calls_.add_fault({.call = PosixCall::close, .persistent = true, .error = EIO});
  EXPECT_FALSE(failure_of([&] { units::close_unit(runtime_, 11); }).has_value());
  const auto failure = failure_of([&] { units::close_unit(runtime_, 21); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->condition(), Condition::write_refused);
  EXPECT_EQ(failure->cause(), "close failed: Input/output error");
  EXPECT_EQ(runtime_.units.find(21), nullptr);
  EXPECT_EQ(folder_.read("out"), "a line\r\n");
  units::console_release(runtime_);
}

// The fault platform wrapping the real one: faults by kind, by handle and
// by a name's last part, over real files in a folder of their own.
class WrappedPosixTest : public ::testing::Test {
 protected:
  void SetUp() override { units::console_set_up(runtime_); }
  void TearDown() override { units::console_release(runtime_); }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::optional<units::RunFailure> failure_of(const std::function<void()>& statement) {
    try {
      statement();
    } catch (const units::RunFailure& failure) {
      return failure;
    }
    return std::nullopt;
  }

  void open_output() {
    OpenSettings settings;
    settings.status = StatusSetting::new_file;
    units::open_unit(runtime_, 21, path("KOLBASCE.94"), settings);
  }

  // Lines of 40 characters and CR LF: 1024 bytes go out every 24 lines or so.
  void write_lines(int count) {
    static constexpr std::array LINE_LAYOUT{
        units::LayoutItem::text("........................................")};
    for (int i = 0; i < count; ++i) units::FormattedWrite(runtime_, 21, LINE_LAYOUT).finish();
  }

  ScratchFolder folder_{"grid2asc-wrapped"};
  platform::PosixPlatform real_;
  FaultPlatform system_{real_};
  units::Runtime runtime_{system_};
};

TEST_F(WrappedPosixTest, AFullDiskDuringTheRowsKeepsTheBlocksBefore) {
  open_output();
  const platform::Handle output = runtime_.units.find(21)->handle;
  system_.add_fault(Fault{.op = SysOp::write, .skip = 1, .error = SysError::device_full, .handle = output});
  const auto failure = failure_of([&] { write_lines(60); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->condition(), Condition::device_full);
  EXPECT_EQ(runtime_.statement, units::StatementKind::write);
  units::close_all(runtime_);
  // The first block is on the disk; the failed one is gone, and the close
  // had nothing more to write.
  std::string lines;
  while (lines.size() < 1024) lines += std::string(40, '.') + "\r\n";
  EXPECT_EQ(folder_.read("KOLBASCE.94"), lines.substr(0, 1024));
}

TEST_F(WrappedPosixTest, ARefusedCreateIsTheOnlyAttemptAndLeavesNoFile) {
  system_.add_fault(
      Fault{.op = SysOp::create_exclusive, .error = SysError::access_denied, .name = "KOLBASCE.94"});
  const auto failure = failure_of([&] { open_output(); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->condition(), Condition::access_refused);
  EXPECT_EQ(system_.fired(), 1);
  EXPECT_FALSE(folder_.exists("KOLBASCE.94"));
  EXPECT_EQ(runtime_.units.find(21), nullptr);
}

TEST_F(WrappedPosixTest, AFailingCloseOfTheOutputIsReportedInTheSystemsWords) {
  open_output();
  write_lines(30);
  system_.add_fault(
      Fault{.op = SysOp::close, .error = SysError::other, .handle = runtime_.units.find(21)->handle});
  const auto failure = failure_of([&] { units::close_unit(runtime_, 21); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->condition(), Condition::write_refused);
  EXPECT_EQ(failure->cause(), "close failed: Input/output error");
  EXPECT_EQ(folder_.read("KOLBASCE.94").size(), 30U * 42U);
}

}  // namespace
}  // namespace grid2asc::testing
