// The POSIX platform's own error paths, with real system calls beneath: the
// platform runs over a system-call table that makes one named call fail
// (EINTR, EAGAIN, EIO...) or move fewer bytes, and then lets the real calls
// do the work. Pipes, FIFOs and files in a scratch folder of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "platform/posix_platform.h"
#include "support/call_lines.h"
#include "support/fault_platform.h"
#include "support/scratch_folder.h"
#include "units/open_close.h"
#include "units/record_reader.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

using platform::Access;
using platform::Device;
using platform::OpenResult;
using platform::PosixPlatform;
using platform::Share;
using platform::SysError;

int open_descriptor_count() {
  std::error_code ignored;
  std::filesystem::directory_iterator it("/proc/self/fd", ignored);
  if (ignored) return -1;
  return static_cast<int>(std::distance(it, std::filesystem::directory_iterator{})) - 1;
}

class PosixFaultsTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  OpenResult open(const std::string& name, Access access, Share share = Share::compat) {
    return platform_.open_existing(path(name).c_str(), Device::none, access, share);
  }

  ScratchFolder folder_{"grid2asc-faults"};
  FaultCalls calls_;
  PosixPlatform platform_{{}, calls_};
};

// An interrupted call is made again and the operation completes as if
// nothing had happened.
TEST_F(PosixFaultsTest, InterruptedCallsAreMadeAgain) {
  folder_.write("a", "abcdef");
  struct Case {
    const char* what;
    PosixCall call;
  };
  const Case cases[] = {{"read", PosixCall::read},
                        {"write", PosixCall::write},
                        {"open", PosixCall::open},
                        {"flock", PosixCall::flock},
                        {"poll", PosixCall::poll}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultCalls calls;
    PosixPlatform platform({}, calls);
    calls.add_fault({.call = c.call, .error = EINTR});

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    if (c.call == PosixCall::poll) {
      // poll is reached only after EAGAIN: a read of a non-blocking pipe
      // whose data comes a little later.
      ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
      std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(::write(ends[1], "xyz", 3), 3);
      });
      unsigned char got[8] = {};
      const auto r = platform.read(ends[0], got, sizeof got);
      later.join();
      EXPECT_EQ(r.error, SysError::none) << r.code;
      EXPECT_EQ(r.count, 3u);
      EXPECT_EQ(calls.count(PosixCall::poll), 2);
    } else if (c.call == PosixCall::read || c.call == PosixCall::write) {
      const unsigned char data[3] = {'x', 'y', 'z'};
      const auto w = platform.write(ends[1], data, 3);
      EXPECT_EQ(w.error, SysError::none);
      EXPECT_EQ(w.count, 3u);
      unsigned char got[8] = {};
      const auto r = platform.read(ends[0], got, sizeof got);
      EXPECT_EQ(r.error, SysError::none);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(got), r.count), "xyz");
    } else {
      const OpenResult opened =
          platform.open_existing(path("a").c_str(), Device::none, Access::read,
                                 c.call == PosixCall::flock ? Share::deny_read_write : Share::compat);
      ASSERT_EQ(opened.error, SysError::none) << opened.code;
      EXPECT_EQ(platform.close(opened.handle).error, SysError::none);
    }
    EXPECT_EQ(calls.fired(), 1);
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

// A handle left non-blocking by another program: the platform waits until
// it is ready, for reading and for writing alike; only when it cannot wait
// does the caller learn of it.
TEST_F(PosixFaultsTest, NotReadyYetIsWaitedFor) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(::write(ends[1], "late", 4), 4);
  });
  unsigned char got[8] = {};
  const auto r = platform_.read(ends[0], got, sizeof got);
  later.join();
  EXPECT_EQ(r.error, SysError::none) << r.code;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), r.count), "late");

  // A full pipe left non-blocking: the write waits for the reader to drain it.
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  std::string fill(static_cast<std::size_t>(capacity), 'f');
  ASSERT_EQ(::write(ends[1], fill.data(), fill.size()), capacity);
  std::thread drain([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string sink(fill.size(), '\0');
    std::size_t taken = 0;
    while (taken < sink.size()) {
      const ssize_t n = ::read(ends[0], sink.data() + taken, sink.size() - taken);
      if (n > 0) taken += static_cast<std::size_t>(n);
    }
  });
  const unsigned char more[4] = {'m', 'o', 'r', 'e'};
  const auto w = platform_.write(ends[1], more, sizeof more);
  drain.join();
  EXPECT_EQ(w.error, SysError::none) << w.code;
  EXPECT_EQ(w.count, 4u);

  // EAGAIN and a poll that cannot wait: the EAGAIN is the answer.
  calls_.add_fault({.call = PosixCall::read, .error = EAGAIN});
  calls_.add_fault({.call = PosixCall::poll, .error = ENOMEM});
  const auto failed = platform_.read(ends[0], got, sizeof got);
  EXPECT_EQ(failed.error, SysError::other);
  EXPECT_EQ(failed.code, EAGAIN);
  ::close(ends[0]);
  ::close(ends[1]);
}

// A handle that poll calls ready and that says EAGAIN all the same, for
// ever: the platform gives up and tells the EAGAIN, for reading and for
// writing alike, rather than loop.
TEST_F(PosixFaultsTest, AHandleThatNeverGetsReadyIsGivenUpOn) {
  struct Case {
    const char* what;
    PosixCall call;
  };
  const Case cases[] = {{"read", PosixCall::read}, {"write", PosixCall::write}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Bytes to read and room to write: poll answers ready at once.
    ASSERT_EQ(::write(ends[1], "ready", 5), 5);
    FaultCalls calls;
    PosixPlatform platform({}, calls);
    calls.add_fault({.call = c.call, .persistent = true, .error = EAGAIN});
    unsigned char data[8] = {'x'};
    const auto result = c.call == PosixCall::read ? platform.read(ends[0], data, sizeof data)
                                                  : platform.write(ends[1], data, 1);
    EXPECT_EQ(result.error, SysError::other);
    EXPECT_EQ(result.code, EAGAIN);
    EXPECT_EQ(result.count, 0U);
    EXPECT_GT(calls.count(PosixCall::poll), 0) << "given up on without a wait";
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

// The grid file's reads stuck at EAGAIN: the record read ends the run with
// its report in the system's words.
TEST_F(PosixFaultsTest, AnInputStuckAtNotReadyEndsInAReport) {
  folder_.write("KOLBANDE.94", std::string(1848, 'g'));
  units::Runtime runtime(platform_);
  units::OpenSettings settings;
  settings.status = units::StatusSetting::old_file;
  settings.access = units::AccessSetting::direct;
  settings.form = units::FormSetting::unformatted;
  settings.record_length = 1848;
  units::open_unit(runtime, 11, path("KOLBANDE.94"), settings);
  calls_.add_fault(
      {.call = PosixCall::read, .persistent = true, .error = EAGAIN, .fd = runtime.units.find(11)->handle});
  unsigned char record[1848];
  const units::Destination whole[] = {{record, sizeof record}};
  try {
    units::read_record(runtime, 11, 1, whole);
    ADD_FAILURE() << "the read of a handle stuck at EAGAIN succeeded";
  } catch (const units::RunFailure& failure) {
    EXPECT_EQ(failure.condition(), units::Condition::read_error);
    EXPECT_EQ(failure.cause(), "read error: Resource temporarily unavailable");
  }
  units::close_all(runtime);
}

// A transfer the system cuts short is told with its real count and no error:
// completing it is the caller's business.
TEST_F(PosixFaultsTest, ShortTransfersTellTheirCount) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  calls_.add_fault({.call = PosixCall::write, .transfer = 3});
  const unsigned char data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const auto w = platform_.write(ends[1], data, sizeof data);
  EXPECT_EQ(w.error, SysError::none);
  EXPECT_EQ(w.count, 3u);
  EXPECT_EQ(platform_.write(ends[1], data + 3, 7).count, 7u);

  calls_.add_fault({.call = PosixCall::read, .transfer = 4});
  unsigned char got[10] = {};
  const auto r = platform_.read(ends[0], got, sizeof got);
  EXPECT_EQ(r.error, SysError::none);
  EXPECT_EQ(r.count, 4u);
  EXPECT_EQ(platform_.read(ends[0], got + 4, 6).count, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 10), "0123456789");
  ::close(ends[0]);
  ::close(ends[1]);
}

// A failure after the system gave a descriptor (moving it up, its status,
// its sharing lock) closes it again and reports the failure; a create takes
// its new, empty file away. A create looks at no status: what it made is a
// new regular file.
TEST_F(PosixFaultsTest, FailuresAfterTheOpenLeaveNothingBehind) {
  folder_.write("a", "abc");
  struct Case {
    const char* what;
    CallFault fault;
    Share share;
    SysError expected;
    bool on_create;  // whether a create makes the failing call too
  };
  const Case cases[] = {
      {"fstat fails", {.call = PosixCall::fstat, .error = EIO}, Share::compat, SysError::other, false},
      {"descriptor move fails",
       {.call = PosixCall::fcntl, .persistent = true, .error = EBADF},
       Share::compat,
       SysError::invalid,
       true},
      {"lock held elsewhere",
       {.call = PosixCall::flock, .error = EWOULDBLOCK},
       Share::deny_write,
       SysError::access_denied,
       true},
      {"lock fails", {.call = PosixCall::flock, .error = ENOLCK}, Share::deny_write, SysError::other, true},
  };
  const int before = open_descriptor_count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool create : {false, true}) {
      if (create && !c.on_create) continue;
      FaultCalls calls;
      PosixPlatform platform({}, calls);
      calls.add_fault(c.fault);
      const OpenResult r =
          create ? platform.create_exclusive(path("new").c_str(), Access::read_write, c.share)
                 : platform.open_existing(path("a").c_str(), Device::none, Access::read, c.share);
      EXPECT_EQ(r.error, c.expected) << error_text(r.error);
      EXPECT_EQ(r.code, c.fault.error);
      EXPECT_EQ(r.handle, -1);
      EXPECT_FALSE(folder_.exists("new")) << "the failed create left its file";
      EXPECT_EQ(open_descriptor_count(), before);
    }
  }
}

TEST_F(PosixFaultsTest, FailingCloseIsToldAndTheHandleIsGone) {
  folder_.write("a", "abc");
  const OpenResult opened = open("a", Access::read);
  ASSERT_EQ(opened.error, SysError::none);
  const int closes_before = calls_.count(PosixCall::close);
  calls_.add_fault({.call = PosixCall::close, .error = EIO});
  const auto closed = platform_.close(opened.handle);
  EXPECT_EQ(closed.error, SysError::other);
  EXPECT_EQ(closed.code, EIO);
  EXPECT_EQ(::fcntl(opened.handle, F_GETFD), -1) << "the descriptor is still open";
  // Not made again: the descriptor number may already be someone else's.
  EXPECT_EQ(calls_.count(PosixCall::close), closes_before + 1);
}

// A FIFO: an open for writing does not wait for a reader, every open says
// it is a pipe, and the descriptors it gives are blocking. A regular file's
// reads and writes never wait, so its descriptor is left as the open made
// it: one call fewer for each file.
TEST_F(PosixFaultsTest, FifosAreOpenedWithoutWaitingAndToldAsPipes) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0666), 0);
  folder_.write("file", "f");

  const OpenResult lonely_writer = open("fifo", Access::write);
  EXPECT_EQ(lonely_writer.handle, -1);
  EXPECT_EQ(lonely_writer.code, ENXIO);

  const OpenResult both = open("fifo", Access::read_write);
  ASSERT_EQ(both.error, SysError::none);
  EXPECT_TRUE(both.is_pipe);
  EXPECT_EQ(::fcntl(both.handle, F_GETFL) & O_NONBLOCK, 0);

  const OpenResult reader = open("fifo", Access::read);  // a writer is there: no wait
  ASSERT_EQ(reader.error, SysError::none);
  EXPECT_TRUE(reader.is_pipe);
  const OpenResult writer = open("fifo", Access::write);
  ASSERT_EQ(writer.error, SysError::none);
  EXPECT_TRUE(writer.is_pipe);
  EXPECT_EQ(::fcntl(writer.handle, F_GETFL) & O_NONBLOCK, 0);

  const OpenResult file = open("file", Access::read_write);
  ASSERT_EQ(file.error, SysError::none);
  EXPECT_FALSE(file.is_pipe);
  EXPECT_EQ(file.kind, platform::FileKind::regular);
  for (const OpenResult& r : {both, reader, writer, file}) platform_.close(r.handle);
}

}  // namespace
}  // namespace grid2asc::testing
