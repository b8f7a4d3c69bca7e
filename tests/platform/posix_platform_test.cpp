// The POSIX platform against the real system: a scratch directory of its own
// for files, pipes and /dev/full for the streams, a child process where the
// test needs other limits or another user.
#include "platform/posix_platform.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/call_lines.h"
#include "support/scratch_folder.h"
#include "support/user_nobody.h"

namespace grid2asc::testing {
namespace {

using platform::Access;
using platform::Device;
using platform::FIRST_FILE_HANDLE;
using platform::Handle;
using platform::OpenResult;
using platform::PosixPlatform;
using platform::Share;
using platform::SysError;
using platform::Whence;

// Counts this process's open descriptors, or -1 where the system cannot say.
int open_descriptor_count() {
  std::error_code ignored;
  std::filesystem::directory_iterator it("/proc/self/fd", ignored);
  if (ignored) return -1;
  // The iterator's own descriptor is among those listed.
  return static_cast<int>(std::distance(it, std::filesystem::directory_iterator{})) - 1;
}

// Runs `check` in a child process and returns what it reported: an empty
// text when all was as expected. `prepare` runs first in the child; when it
// returns false the child reports that it could not be set up.
struct ChildOutcome {
  bool set_up = false;
  std::string report;
};

ChildOutcome run_in_child(const std::function<bool()>& prepare, const std::function<std::string()>& check) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return {};
  }
  if (child == 0) {
    ::close(channel[0]);
    if (!prepare()) ::_exit(77);
    const std::string report = check();
    std::size_t sent = 0;
    while (sent < report.size()) {
      const ssize_t n = ::write(channel[1], report.data() + sent, report.size() - sent);
      if (n <= 0) ::_exit(2);
      sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  ChildOutcome outcome;
  char chunk[512];
  ssize_t n;
  while ((n = ::read(channel[0], chunk, sizeof chunk)) > 0) {
    outcome.report.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.set_up = !(WIFEXITED(status) && WEXITSTATUS(status) == 77);
  if (outcome.set_up && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    outcome.report += "child ended abnormally\n";
  }
  return outcome;
}

// One line of a child's report when `got` is not `expected`.
std::string mismatch(const std::string& what, SysError got, SysError expected) {
  if (got == expected) return "";
  return what + ": got " + error_text(got) + ", expected " + error_text(expected) + "\n";
}

class PosixPlatformTest : public ::testing::Test {
 protected:
  // The handles the test opened are closed here; the folder goes after.
  void TearDown() override {
    for (Handle h : to_close_) platform_.close(h);
  }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::string file_contents(const std::string& name) const {
    return folder_.contents(name).value_or("<cannot open>");
  }

  // Opens and remembers the handle, so that it is closed after the test.
  OpenResult open(const std::string& name, Access access, Share share = Share::compat) {
    const OpenResult r = platform_.open_existing(path(name).c_str(), Device::none, access, share);
    if (r.error == SysError::none) to_close_.push_back(r.handle);
    return r;
  }

  void forget(Handle h) { std::erase(to_close_, h); }

  std::size_t write_text(Handle h, const std::string& text) {
    const auto r = platform_.write(h, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EXPECT_EQ(r.error, SysError::none);
    return r.count;
  }

  std::string read_text(Handle h, std::size_t size) {
    std::string out(size, '\0');
    const auto r = platform_.read(h, reinterpret_cast<unsigned char*>(out.data()), size);
    EXPECT_EQ(r.error, SysError::none);
    out.resize(r.count);
    return out;
  }

  PosixPlatform platform_;
  ScratchFolder folder_{"grid2asc-platform"};
  std::vector<Handle> to_close_;
};

TEST_F(PosixPlatformTest, RefusedOpensNameTheirKindAndLeaveNothingOpen) {
  folder_.write("plain", "x");
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);

  struct Case {
    const char* what;
    std::string name;
    Access access;
    SysError expected;
  };
  const Case cases[] = {
      {"missing file", path("missing"), Access::read, SysError::not_found},
      {"missing directory on the path", path("nodir/file"), Access::read_write, SysError::not_found},
      {"a file used as a directory", path("plain/file"), Access::read, SysError::not_found},
      {"empty name", "", Access::read, SysError::not_found},
      {"directory for reading", path("sub"), Access::read, SysError::access_denied},
      {"directory for writing", path("sub"), Access::read_write, SysError::access_denied},
      {"name too long", path(std::string(5000, 'n')), Access::read, SysError::invalid},
  };

  const int descriptors_before = open_descriptor_count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OpenResult r = platform_.open_existing(c.name.c_str(), Device::none, c.access, Share::compat);
    EXPECT_EQ(r.error, c.expected) << error_text(r.error);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.handle, -1);
    if (r.error == SysError::none) platform_.close(r.handle);
  }
  EXPECT_EQ(open_descriptor_count(), descriptors_before);
}

TEST_F(PosixPlatformTest, CreateExclusiveNeverTouchesWhatIsThere) {
  folder_.write("existing", "keep me");
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);

  for (Access access : {Access::read_write, Access::read, Access::write}) {
    const OpenResult r = platform_.create_exclusive(path("existing").c_str(), access, Share::compat);
    EXPECT_EQ(r.error, SysError::already_exists) << error_text(r.error);
    EXPECT_EQ(r.handle, -1);
  }
  EXPECT_EQ(file_contents("existing"), "keep me");

  EXPECT_EQ(platform_.create_exclusive(path("sub").c_str(), Access::read_write, Share::compat).error,
            SysError::already_exists);
  EXPECT_EQ(platform_.create_exclusive(path("nodir/new").c_str(), Access::read_write, Share::compat).error,
            SysError::not_found);
  EXPECT_FALSE(platform_.file_exists(path("nodir/new").c_str()));
}

TEST_F(PosixPlatformTest, CreatedFileRoundTripsThroughWriteSeekAndRead) {
  const OpenResult created =
      platform_.create_exclusive(path("new").c_str(), Access::read_write, Share::compat);
  ASSERT_EQ(created.error, SysError::none) << error_text(created.error);
  to_close_.push_back(created.handle);
  EXPECT_TRUE(platform_.file_exists(path("new").c_str()));
  EXPECT_EQ(file_contents("new"), "");

  const Handle h = created.handle;
  EXPECT_EQ(write_text(h, "hello world"), 11u);
  EXPECT_EQ(platform_.seek(h, 0, Whence::start).position, 0);
  EXPECT_EQ(read_text(h, 5), "hello");
  EXPECT_EQ(platform_.seek(h, 0, Whence::current).position, 5);
  EXPECT_EQ(platform_.seek(h, -2, Whence::current).position, 3);
  EXPECT_EQ(read_text(h, 2), "lo");
  EXPECT_EQ(platform_.seek(h, 0, Whence::end).position, 11);
  // At the end a read moves nothing and is no failure.
  EXPECT_EQ(read_text(h, 8), "");
  EXPECT_EQ(platform_.seek(h, -1, Whence::start).error, SysError::invalid);

  EXPECT_EQ(platform_.close(h).error, SysError::none);
  forget(h);

  const OpenResult reopened = open("new", Access::read);
  ASSERT_EQ(reopened.error, SysError::none);
  // A read asks once: more than the file holds gives what it holds.
  EXPECT_EQ(read_text(reopened.handle, 100), "hello world");
  const unsigned char byte = 'x';
  EXPECT_EQ(platform_.write(reopened.handle, &byte, 1).error, SysError::invalid);
}

TEST_F(PosixPlatformTest, OpenedFilesGetHandlesAboveTheStandardOnesClosedOnExec) {
  folder_.write("a", "a");
  // Once with the low descriptors as the test found them (3 and 4 are
  // normally free, and the system would hand them out first), once with all
  // of them taken, so that the system's own choice is already high enough.
  for (bool hold_low : {false, true}) {
    SCOPED_TRACE(hold_low ? "low descriptors taken" : "low descriptors as found");
    std::vector<int> held;
    while (hold_low) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      if (fd >= FIRST_FILE_HANDLE) {
        ::close(fd);
        break;
      }
      held.push_back(fd);
    }

    std::vector<OpenResult> opened;
    opened.push_back(open("a", Access::read));
    opened.push_back(open("a", Access::read_write));
    opened.push_back(platform_.open_existing("NUL", Device::null_device, Access::write, Share::compat));
    opened.push_back(
        platform_.create_exclusive(path(hold_low ? "b" : "c").c_str(), Access::read_write, Share::compat));
    for (const OpenResult& r : opened) {
      ASSERT_EQ(r.error, SysError::none);
      EXPECT_GE(r.handle, FIRST_FILE_HANDLE);
      EXPECT_NE(::fcntl(r.handle, F_GETFD) & FD_CLOEXEC, 0) << "handle " << r.handle;
      platform_.close(r.handle);
      forget(r.handle);
    }
    for (int fd : held) ::close(fd);
  }
}

TEST_F(PosixPlatformTest, ClosedHandlesAreInvalid) {
  folder_.write("a", "abc");
  const OpenResult r = open("a", Access::read);
  ASSERT_EQ(r.error, SysError::none);
  ASSERT_EQ(platform_.close(r.handle).error, SysError::none);
  forget(r.handle);

  unsigned char byte = 0;
  const auto read = platform_.read(r.handle, &byte, 1);
  EXPECT_EQ(read.error, SysError::invalid);
  EXPECT_EQ(read.code, EBADF);
  EXPECT_EQ(platform_.write(r.handle, &byte, 1).error, SysError::invalid);
  EXPECT_EQ(platform_.seek(r.handle, 0, Whence::start).error, SysError::invalid);
  EXPECT_EQ(platform_.close(r.handle).error, SysError::invalid);
}

TEST_F(PosixPlatformTest, NullDeviceIsOpenedWhateverTheName) {
  const OpenResult r = platform_.open_existing("NUL", Device::null_device, Access::read_write, Share::compat);
  ASSERT_EQ(r.error, SysError::none) << error_text(r.error);
  to_close_.push_back(r.handle);
  EXPECT_EQ(write_text(r.handle, "anything"), 8u);
  EXPECT_EQ(read_text(r.handle, 10), "");
  EXPECT_FALSE(platform_.is_terminal(r.handle));
}

TEST_F(PosixPlatformTest, WriteToAFullDeviceIsDeviceFull) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this machine has no /dev/full";
  const OpenResult r = platform_.open_existing("/dev/full", Device::none, Access::write, Share::compat);
  ASSERT_EQ(r.error, SysError::none) << error_text(r.error);
  to_close_.push_back(r.handle);
  const unsigned char data[16] = {};
  const auto w = platform_.write(r.handle, data, sizeof data);
  EXPECT_EQ(w.error, SysError::device_full);
  EXPECT_EQ(w.code, ENOSPC);
  EXPECT_EQ(w.count, 0u);
}

class PosixPipeTest : public PosixPlatformTest {
 protected:
  void SetUp() override {
    PosixPlatformTest::SetUp();
    ASSERT_EQ(::pipe(ends_), 0);
  }
  void TearDown() override {
    for (int& fd : ends_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    PosixPlatformTest::TearDown();
  }
  int ends_[2] = {-1, -1};
};

TEST_F(PosixPipeTest, WriteWithTheReadEndClosedFailsInsteadOfEndingTheProcess) {
  ::close(ends_[0]);
  ends_[0] = -1;
  // In a child with SIGPIPE at its default, as a freshly started program has
  // it: the platform must be what keeps the signal from ending the process.
  const int write_end = ends_[1];
  const ChildOutcome outcome =
      run_in_child([] { return std::signal(SIGPIPE, SIG_DFL) != SIG_ERR; },
                   [write_end] {
                     PosixPlatform platform;
                     const unsigned char data[4] = {'a', 'b', 'c', 'd'};
                     const auto w = platform.write(write_end, data, sizeof data);
                     std::string report = mismatch("write to a closed pipe", w.error, SysError::other);
                     if (w.code != EPIPE) report += "code " + std::to_string(w.code) + ", not EPIPE\n";
                     return report;
                   });
  ASSERT_TRUE(outcome.set_up);
  EXPECT_EQ(outcome.report, "");
}

TEST_F(PosixPipeTest, ReadTakesWhatHasComeWithoutWaitingForMore) {
  ASSERT_EQ(::write(ends_[1], "abc", 3), 3);
  // With the writer still there, a second read would find nothing: one that
  // tried would fail here instead of returning the three bytes.
  ASSERT_EQ(::fcntl(ends_[0], F_SETFL, ::fcntl(ends_[0], F_GETFL) | O_NONBLOCK), 0);
  EXPECT_EQ(read_text(ends_[0], 100), "abc");
}

TEST_F(PosixPipeTest, PipeIsNeitherSeekableNorATerminal) {
  const auto s = platform_.seek(ends_[0], -1, Whence::current);
  EXPECT_EQ(s.error, SysError::invalid);
  EXPECT_EQ(s.code, ESPIPE);
  EXPECT_FALSE(platform_.is_terminal(ends_[0]));
  EXPECT_FALSE(platform_.is_terminal(ends_[1]));

  folder_.write("a", "a");
  const OpenResult r = open("a", Access::read);
  ASSERT_EQ(r.error, SysError::none);
  EXPECT_FALSE(platform_.is_terminal(r.handle));
}

TEST_F(PosixPlatformTest, PseudoTerminalIsATerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal on this machine: " << std::strerror(errno);
  int slave = -1;
  if (::grantpt(master) == 0 && ::unlockpt(master) == 0 && ::ptsname(master) != nullptr) {
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  }
  if (slave < 0) {
    ::close(master);
    GTEST_SKIP() << "the pseudo-terminal could not be opened";
  }
  EXPECT_TRUE(platform_.is_terminal(slave));
  ::close(slave);
  ::close(master);
}

// Permission refusals. Root passes every permission check, so as root the
// checks run in a child that has become the unprivileged user "nobody".
TEST_F(PosixPlatformTest, PermissionRefusalsAreAccessDenied) {
  folder_.write("read-only", "r");
  folder_.write("write-only", "w");
  ASSERT_EQ(::chmod(path("read-only").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(path("write-only").c_str(), 0222), 0);
  ASSERT_EQ(::mkdir(path("locked").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
  ASSERT_NE(::creat(path("locked/inside").c_str(), 0666), -1);
  ASSERT_EQ(::chmod(path("locked").c_str(), 0555), 0);

  const auto checks = [this] {
    PosixPlatform platform;
    std::string report;
    const auto try_open = [&](const char* what, const std::string& name, Access access, SysError expected) {
      const OpenResult r = platform.open_existing(path(name).c_str(), Device::none, access, Share::compat);
      if (r.error == SysError::none) platform.close(r.handle);
      report += mismatch(what, r.error, expected);
    };
    try_open("read-only file, read-write", "read-only", Access::read_write, SysError::access_denied);
    try_open("read-only file, write", "read-only", Access::write, SysError::access_denied);
    try_open("read-only file, read", "read-only", Access::read, SysError::none);
    try_open("write-only file, read", "write-only", Access::read, SysError::access_denied);
    try_open("write-only file, write", "write-only", Access::write, SysError::none);

    const OpenResult created =
        platform.create_exclusive(path("locked/new").c_str(), Access::read_write, Share::compat);
    if (created.error == SysError::none) platform.close(created.handle);
    report += mismatch("create in a read-only directory", created.error, SysError::access_denied);
    report += mismatch("remove from a read-only directory",
                       platform.remove_file(path("locked/inside").c_str()).error, SysError::access_denied);
    return report;
  };

  if (::geteuid() != 0) {
    EXPECT_EQ(checks(), "");
  } else {
    const ChildOutcome outcome = run_in_child(
        [this] { return become_nobody() && ::access(folder_.path().c_str(), X_OK) == 0; }, checks);
    if (!outcome.set_up) {
      GTEST_SKIP() << "running as root, and could not switch to user nobody with access to "
                   << folder_.path().string() << ": root passes every permission check";
    }
    EXPECT_EQ(outcome.report, "");
  }
  ::chmod(path("locked").c_str(), 0755);
}

TEST_F(PosixPlatformTest, NoHandleLeftIsTooManyOpen) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own runtime needs descriptors of its own below such a low limit";
#endif
  folder_.write("a", "a");
  const std::string name = path("a");
  // A limit at FIRST_FILE_HANDLE leaves room for low descriptors only, which
  // a file never gets; a higher one is simply used up.
  for (rlim_t limit : {static_cast<rlim_t>(FIRST_FILE_HANDLE), static_cast<rlim_t>(40)}) {
    SCOPED_TRACE("descriptor limit " + std::to_string(limit));
    const ChildOutcome outcome = run_in_child(
        [limit] {
          rlimit lower{};
          if (::getrlimit(RLIMIT_NOFILE, &lower) != 0) return false;
          lower.rlim_cur = limit;
          return ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
        },
        [&name, this, limit] {
          PosixPlatform platform;
          if (limit == FIRST_FILE_HANDLE) {
            // The system creates the file, but no handle can be had for it:
            // the create fails and takes its file away again.
            const std::string made = path("made");
            const OpenResult r = platform.create_exclusive(made.c_str(), Access::read_write, Share::compat);
            std::string report = mismatch("create past the limit", r.error, SysError::too_many_open);
            if (platform.file_exists(made.c_str())) report += "the failed create left its file\n";
            if (!report.empty()) return report;
          }
          for (int i = 0; i < 100; ++i) {
            const OpenResult r =
                platform.open_existing(name.c_str(), Device::none, Access::read, Share::compat);
            if (r.error != SysError::none) {
              return mismatch("open past the limit", r.error, SysError::too_many_open);
            }
          }
          return std::string("100 opens and no limit met\n");
        });
    ASSERT_TRUE(outcome.set_up);
    EXPECT_EQ(outcome.report, "");
  }
}

TEST_F(PosixPlatformTest, DenyingSharesExcludeEachOtherAndReleaseOnClose) {
  folder_.write("shared", "s");
  struct Case {
    const char* what;
    Share first_share;
    Access first_access;
    Share second_share;
    Access second_access;
    SysError second_expected;
  };
  const Case cases[] = {
      {"compat twice", Share::compat, Access::read_write, Share::compat, Access::read_write, SysError::none},
      {"deny none twice", Share::deny_none, Access::read_write, Share::deny_none, Access::read_write,
       SysError::none},
      // Locks are advisory: opens that ask for no sharing mode are not held off.
      {"deny all, then compat", Share::deny_read_write, Access::read_write, Share::compat, Access::read_write,
       SysError::none},
      {"compat, then deny all", Share::compat, Access::read_write, Share::deny_read_write, Access::read_write,
       SysError::none},
      {"deny all twice", Share::deny_read_write, Access::read, Share::deny_read_write, Access::read,
       SysError::access_denied},
      {"deny all, then deny write", Share::deny_read_write, Access::read_write, Share::deny_write,
       Access::read, SysError::access_denied},
      {"two readers denying writes", Share::deny_write, Access::read, Share::deny_write, Access::read,
       SysError::none},
      {"reader denying writes, then a writer", Share::deny_write, Access::read, Share::deny_write,
       Access::read_write, SysError::access_denied},
      {"writer denying writes, then a reader", Share::deny_write, Access::write, Share::deny_write,
       Access::read, SysError::access_denied},
      {"deny read, then deny write", Share::deny_read, Access::read_write, Share::deny_write, Access::read,
       SysError::access_denied},
      {"deny write, then deny read", Share::deny_write, Access::read, Share::deny_read, Access::read,
       SysError::access_denied},
  };

  const int descriptors_before = open_descriptor_count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OpenResult first = open("shared", c.first_access, c.first_share);
    ASSERT_EQ(first.error, SysError::none) << error_text(first.error);

    const OpenResult second = open("shared", c.second_access, c.second_share);
    EXPECT_EQ(second.error, c.second_expected) << error_text(second.error);
    if (second.error == SysError::none) {
      platform_.close(second.handle);
      forget(second.handle);
    }

    // Once the first is closed, its lock is gone.
    platform_.close(first.handle);
    forget(first.handle);
    const OpenResult after = open("shared", c.second_access, c.second_share);
    EXPECT_EQ(after.error, SysError::none) << error_text(after.error);
    if (after.error == SysError::none) {
      platform_.close(after.handle);
      forget(after.handle);
    }
  }
  EXPECT_EQ(open_descriptor_count(), descriptors_before);
}

TEST_F(PosixPlatformTest, CreateTakesTheSharingLockToo) {
  const OpenResult created =
      platform_.create_exclusive(path("new").c_str(), Access::read_write, Share::deny_read_write);
  ASSERT_EQ(created.error, SysError::none);
  to_close_.push_back(created.handle);
  EXPECT_EQ(open("new", Access::read, Share::deny_write).error, SysError::access_denied);
}

TEST_F(PosixPlatformTest, RemoveAndExistence) {
  folder_.write("a", "a");
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);

  EXPECT_TRUE(platform_.file_exists(path("a").c_str()));
  EXPECT_TRUE(platform_.file_exists(path("sub").c_str()));
  EXPECT_FALSE(platform_.file_exists(path("missing").c_str()));
  EXPECT_FALSE(platform_.file_exists(path("a/below").c_str()));

  EXPECT_EQ(platform_.remove_file(path("a").c_str()).error, SysError::none);
  EXPECT_FALSE(platform_.file_exists(path("a").c_str()));
  EXPECT_EQ(platform_.remove_file(path("a").c_str()).error, SysError::not_found);
  EXPECT_EQ(platform_.remove_file(path("sub").c_str()).error, SysError::access_denied);
  EXPECT_TRUE(platform_.file_exists(path("sub").c_str()));
}

TEST(PosixPlatformProcess, CommandLineIsTheWordsAfterTheProgramName) {
  char program[] = "grid2asc";
  char first[] = "KOLBANDE.94";
  char empty[] = "";
  char spaced[] = "a \"b\" c";
  char* argv[] = {program, first, empty, spaced, nullptr};

  const auto platform = grid2asc::platform::make_system_platform(4, argv);
  const auto line = platform->command_line();
  EXPECT_FALSE(line.is_one_text);
  EXPECT_EQ(line.words, (std::vector<std::string>{"KOLBANDE.94", "", "a \"b\" c"}));

  const auto bare = grid2asc::platform::make_system_platform(1, argv);
  EXPECT_TRUE(bare->command_line().words.empty());
}

TEST(PosixPlatformProcess, EnvironmentHoldsNameValueTexts) {
  ASSERT_EQ(::setenv("GRID2ASC_PLATFORM_TEST", "a=b c", 1), 0);
  PosixPlatform platform;
  const auto texts = platform.environment();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "GRID2ASC_PLATFORM_TEST=a=b c"), texts.end());
  ::unsetenv("GRID2ASC_PLATFORM_TEST");
}

TEST(PosixPlatformProcess, DescribeGivesTheSystemsWords) {
  PosixPlatform platform;
  EXPECT_EQ(platform.describe(ENOENT), std::strerror(ENOENT));
  EXPECT_EQ(platform.describe(ENOSPC), std::strerror(ENOSPC));
  EXPECT_EQ(platform.process_id(), static_cast<std::uint32_t>(::getpid()));
}

TEST(PosixPlatformProcess, EveryAllocationGetsABlock) {
  PosixPlatform platform;
  void* empty = platform.allocate(0);
  void* block = platform.allocate(1024);
  EXPECT_NE(empty, nullptr);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xab, 1024);
  platform.release(block);
  platform.release(empty);
}

}  // namespace
}  // namespace grid2asc::testing
