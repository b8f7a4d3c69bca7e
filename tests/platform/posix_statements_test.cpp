// The open and close statements on the real POSIX platform, with one system
// call made to fail beneath it: what the statement reports, and what it
// leaves on the disk, when the system fails in the middle of a create or at
// the close of a file that was written.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/posix_platform.h"
#include "support/fault_platform.h"
#include "support/scratch_folder.h"
#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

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
      {"status of the new file fails",
       StatusSetting::new_file,
       {{.call = PosixCall::fstat, .error = EIO}},
       "open failed: Input/output error",
       false},
      {"status fails and the new file cannot be taken away",
       StatusSetting::new_file,
       {{.call = PosixCall::fstat, .error = EIO}, {.call = PosixCall::unlink, .error = EACCES}},
       "open failed: Input/output error",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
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
}

}  // namespace
}  // namespace grid2asc::testing
