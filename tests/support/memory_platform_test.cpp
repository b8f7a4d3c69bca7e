// The test platform is what every other test stands on: a fault that fires
// one call late, or a read that delivers more than a terminal would, would
// make those tests prove the wrong thing. These tests pin its behaviour.
#include "support/memory_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace grid2asc::testing {
namespace {

using platform::Access;
using platform::Device;
using platform::Handle;
using platform::Share;
using platform::SysError;
using platform::Whence;

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

platform::IoResult write_text(MemoryPlatform& p, Handle h, std::string_view text) {
  return p.write(h, bytes_of(text), text.size());
}

// Reads up to `size` bytes and gives them back as text, the result in `out`.
std::string read_text(MemoryPlatform& p, Handle h, std::size_t size, platform::IoResult* out = nullptr) {
  std::vector<unsigned char> buffer(size + 1);
  const platform::IoResult result = p.read(h, buffer.data(), size);
  if (out != nullptr) *out = result;
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(result.count));
}

// Names the instances of a table by their label.
struct CaseLabel {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& tested) const {
    return tested.param.label;
  }
};
inline constexpr CaseLabel case_label;

// --- Faults -------------------------------------------------------------------

struct CountdownCase {
  const char* label;
  int skip;
  bool persistent;
  std::vector<bool> fails;  // for six writes in a row
};

class FaultCountdown : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(FaultCountdown, FailsTheCallsTheCountdownNames) {
  const CountdownCase& c = GetParam();
  MemoryPlatform p;
  p.add_fault(
      {.op = SysOp::write, .skip = c.skip, .persistent = c.persistent, .error = SysError::device_full});
  std::string expected_stdout;
  for (std::size_t i = 0; i < c.fails.size(); ++i) {
    const std::string text = std::string("w").append(std::to_string(i));
    const platform::IoResult result = write_text(p, platform::STDOUT_HANDLE, text);
    if (c.fails[i]) {
      EXPECT_EQ(result.error, SysError::device_full) << "write " << i;
      EXPECT_EQ(result.count, 0U) << "write " << i;
      EXPECT_EQ(result.code, 28) << "write " << i;
    } else {
      EXPECT_EQ(result.error, SysError::none) << "write " << i;
      EXPECT_EQ(result.count, text.size()) << "write " << i;
      expected_stdout += text;
    }
  }
  EXPECT_EQ(p.stdout_text(), expected_stdout);
  // A write that failed still shows in the log with the bytes it was given.
  EXPECT_EQ(p.writes_to(platform::STDOUT_HANDLE).size(), c.fails.size());
}

INSTANTIATE_TEST_SUITE_P(
    MemoryPlatform, FaultCountdown,
    ::testing::Values(CountdownCase{"first_transient", 0, false, {true, false, false, false, false, false}},
                      CountdownCase{"third_transient", 2, false, {false, false, true, false, false, false}},
                      CountdownCase{"first_persistent", 0, true, {true, true, true, true, true, true}},
                      CountdownCase{"fourth_persistent", 3, true, {false, false, false, true, true, true}}),
    case_label);

TEST(MemoryPlatformFaults, HandleAndNameFiltersCountOnlyTheirOwnCalls) {
  MemoryPlatform p;
  p.add_file("IN", "0123456789");
  p.add_file("OTHER", "abc");
  // The second open of IN is refused; opens of OTHER neither count nor fail.
  p.add_fault({.op = SysOp::open_existing, .skip = 1, .error = SysError::too_many_open, .name = "IN"});
  const Handle in = p.open_existing("IN", Device::none, Access::read, Share::compat).handle;
  EXPECT_EQ(p.open_existing("OTHER", Device::none, Access::read, Share::compat).error, SysError::none);
  const auto refused = p.open_existing("IN", Device::none, Access::read, Share::compat);
  EXPECT_EQ(refused.error, SysError::too_many_open);
  EXPECT_EQ(refused.code, 24);
  EXPECT_EQ(refused.handle, -1);
  EXPECT_EQ(p.open_existing("IN", Device::none, Access::read, Share::compat).error, SysError::none);

  // A read fault on the file's handle leaves standard input alone.
  p.set_stdin("typed\r\n");
  p.add_fault({.op = SysOp::read, .persistent = true, .error = SysError::other, .code = 1234, .handle = in});
  EXPECT_EQ(read_text(p, platform::STDIN_HANDLE, 132), "typed\r\n");
  platform::IoResult result;
  EXPECT_EQ(read_text(p, in, 4, &result), "");
  EXPECT_EQ(result.error, SysError::other);
  EXPECT_EQ(result.code, 1234);
  EXPECT_EQ(p.describe(result.code), "simulated error 1234");
}

TEST(MemoryPlatformFaults, EachFaultCountsOnItsOwn) {
  MemoryPlatform p;
  p.add_fault({.op = SysOp::write, .skip = 1, .error = SysError::device_full});
  p.add_fault({.op = SysOp::write, .skip = 2, .error = SysError::access_denied});
  EXPECT_EQ(write_text(p, 1, "a").error, SysError::none);
  EXPECT_EQ(write_text(p, 1, "b").error, SysError::device_full);
  EXPECT_EQ(write_text(p, 1, "c").error, SysError::access_denied);
  EXPECT_EQ(write_text(p, 1, "d").error, SysError::none);
}

TEST(MemoryPlatformFaults, ShortTransfersMoveOnlyTheBytesTheyName) {
  MemoryPlatform p;
  const Handle out = p.create_exclusive("OUT", Access::read_write, Share::compat).handle;
  // A short write: three bytes taken, no error.
  p.add_fault({.op = SysOp::write, .error = SysError::none, .handle = out, .transfer = 3});
  auto result = write_text(p, out, "abcdef");
  EXPECT_EQ(result.count, 3U);
  EXPECT_EQ(result.error, SysError::none);
  // A failing write that still took two bytes.
  p.add_fault({.op = SysOp::write, .error = SysError::device_full, .handle = out, .transfer = 2});
  result = write_text(p, out, "XYZ");
  EXPECT_EQ(result.count, 2U);
  EXPECT_EQ(result.error, SysError::device_full);
  EXPECT_EQ(p.file_text("OUT"), "abcXY");
  EXPECT_EQ(p.writes_to(out), (std::vector<std::string>{"abcdef", "XYZ"}));

  // A short read, then the rest; a transfer larger than what is there moves
  // only what is there.
  ASSERT_EQ(p.seek(out, 0, Whence::start).position, 0);
  p.add_fault({.op = SysOp::read, .error = SysError::none, .handle = out, .transfer = 1});
  EXPECT_EQ(read_text(p, out, 5), "a");
  p.add_fault({.op = SysOp::read, .error = SysError::other, .handle = out, .transfer = 100});
  platform::IoResult read_result;
  EXPECT_EQ(read_text(p, out, 3, &read_result), "bcX");
  EXPECT_EQ(read_result.error, SysError::other);
  EXPECT_EQ(read_text(p, out, 10), "Y");
}

TEST(MemoryPlatformFaults, RefusedCallsChangeNothing) {
  MemoryPlatform p;
  p.add_file("KEEP", "kept");
  p.add_fault({.op = SysOp::create_exclusive, .error = SysError::access_denied});
  p.add_fault({.op = SysOp::remove_file, .error = SysError::other});
  p.add_fault({.op = SysOp::file_exists});
  bool hook_called = false;
  p.before_create = [&](const std::string&) { hook_called = true; };

  EXPECT_EQ(p.create_exclusive("NEW", Access::read_write, Share::compat).error, SysError::access_denied);
  EXPECT_FALSE(p.has_file("NEW"));
  EXPECT_FALSE(hook_called);
  EXPECT_EQ(p.remove_file("KEEP").error, SysError::other);
  EXPECT_EQ(p.file_text("KEEP"), "kept");
  EXPECT_FALSE(p.file_exists("KEEP"));  // the fault: the system could not tell
  EXPECT_TRUE(p.file_exists("KEEP"));   // transient: gone after one call
}

TEST(MemoryPlatformFaults, CloseFailsButReleasesTheHandle) {
  MemoryPlatform p;
  p.add_file("F", "x");
  const Handle h = p.open_existing("F", Device::none, Access::read, Share::compat).handle;
  p.add_fault({.op = SysOp::close, .error = SysError::device_full, .handle = h});
  EXPECT_EQ(p.close(h).error, SysError::device_full);
  EXPECT_EQ(p.close(h).error, SysError::invalid);  // already gone
  EXPECT_EQ(p.open_existing("F", Device::none, Access::read, Share::compat).handle, h);
}

TEST(MemoryPlatformFaults, UnsupportedOperationsAreRefused) {
  MemoryPlatform p;
  EXPECT_THROW(p.add_fault({.op = SysOp::is_terminal}), std::invalid_argument);
  EXPECT_THROW(p.add_fault({.op = SysOp::release}), std::invalid_argument);
}

// --- Memory ---------------------------------------------------------------------

TEST(MemoryPlatformMemory, CountsBlocksAndFailsTheNamedAllocation) {
  MemoryPlatform p;
  p.add_fault({.op = SysOp::allocate, .skip = 2});
  void* a = p.allocate(1024);
  void* b = p.allocate(132);
  void* c = p.allocate(81);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(p.live_allocations(), 2U);
  EXPECT_EQ(p.allocated_bytes(), 1156U);
  p.release(a);
  void* d = p.allocate(10);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(p.allocated_bytes(), 142U);
  EXPECT_EQ(p.peak_allocated_bytes(), 1156U);
  p.release(b);
  p.release(d);
  p.release(nullptr);
  EXPECT_EQ(p.live_allocations(), 0U);
  EXPECT_EQ(p.allocated_bytes(), 0U);

  const auto allocations = p.calls_of(SysOp::allocate);
  ASSERT_EQ(allocations.size(), 4U);
  EXPECT_EQ(allocations[2].size, 81U);
  EXPECT_EQ(allocations[2].result, 0U);
  EXPECT_EQ(allocations[2].error, SysError::other);
  EXPECT_EQ(allocations[3].result, 10U);
  EXPECT_EQ(p.calls_of(SysOp::release)[0].size, 1024U);
}

// --- Console streams ----------------------------------------------------------------

TEST(MemoryPlatformConsole, TerminalDeliversOneLinePerRead) {
  MemoryPlatform p;
  p.add_terminal_line("KOLBANDE.94\r\n");
  p.add_terminal_line("\x1a\r\n");
  EXPECT_TRUE(p.is_terminal(platform::STDIN_HANDLE));
  EXPECT_FALSE(p.is_terminal(platform::STDOUT_HANDLE));

  EXPECT_EQ(read_text(p, 0, 132), "KOLBANDE.94\r\n");
  // A read smaller than the line leaves the rest of it for the next read,
  // which still stops at the line's end.
  EXPECT_EQ(read_text(p, 0, 2), "\x1a\r");
  EXPECT_EQ(read_text(p, 0, 132), "\n");
  platform::IoResult end;
  EXPECT_EQ(read_text(p, 0, 132, &end), "");
  EXPECT_EQ(end.error, SysError::none);
  EXPECT_EQ(p.seek(0, -1, Whence::current).error, SysError::invalid);
}

TEST(MemoryPlatformConsole, TerminalWithoutLinesIsAtItsEnd) {
  MemoryPlatform p;
  p.set_stdin("from a file\r\n");
  p.set_terminals(true, true);
  EXPECT_TRUE(p.is_terminal(0));
  EXPECT_TRUE(p.is_terminal(1));
  EXPECT_FALSE(p.is_terminal(2));
  EXPECT_EQ(read_text(p, 0, 132), "");
  // Back to no terminal: the stream's bytes were kept.
  p.set_terminals(false, false);
  EXPECT_EQ(read_text(p, 0, 132), "from a file\r\n");
}

struct StdinSeekCase {
  const char* label;
  bool seekable;
  std::int64_t offset;
  Whence whence;
  SysError error;
  std::int64_t position;  // after the seek, when it succeeds
  std::string next_read;  // the next 4 bytes read
};

class StdinSeek : public ::testing::TestWithParam<StdinSeekCase> {};

TEST_P(StdinSeek, MovesTheStreamOrFailsOnAPipe) {
  const StdinSeekCase& c = GetParam();
  MemoryPlatform p;
  p.set_stdin(std::string_view("NAME\x1a\x1a\0", 7), c.seekable);
  ASSERT_EQ(read_text(p, 0, 6), "NAME\x1a\x1a");
  const platform::SeekResult result = p.seek(0, c.offset, c.whence);
  EXPECT_EQ(result.error, c.error);
  if (c.error == SysError::none) {
    EXPECT_EQ(result.position, c.position);
  } else {
    EXPECT_NE(result.code, 0);
  }
  EXPECT_EQ(read_text(p, 0, 4), c.next_read);
}

INSTANTIATE_TEST_SUITE_P(
    MemoryPlatform, StdinSeek,
    ::testing::Values(
        StdinSeekCase{"back_two", true, -2, Whence::current, SysError::none, 4, std::string("\x1a\x1a\0", 3)},
        StdinSeekCase{"from_start", true, 1, Whence::start, SysError::none, 1, "AME\x1a"},
        StdinSeekCase{"from_end", true, -3, Whence::end, SysError::none, 4, std::string("\x1a\x1a\0", 3)},
        StdinSeekCase{"past_end", true, 10, Whence::end, SysError::none, 17, ""},
        StdinSeekCase{"before_start", true, -7, Whence::current, SysError::invalid, 0, std::string("\0", 1)},
        StdinSeekCase{"pipe", false, -2, Whence::current, SysError::invalid, 0, std::string("\0", 1)}),
    case_label);

TEST(MemoryPlatformConsole, OutputStreamsCaptureEveryWrite) {
  MemoryPlatform p;
  write_text(p, 1, "\r\n");
  write_text(p, 1, "Opened");
  write_text(p, 2, "error");
  write_text(p, 3, "aux");
  write_text(p, platform::PRINTER_HANDLE, "printed");
  EXPECT_EQ(p.stdout_text(), "\r\nOpened");
  EXPECT_EQ(p.writes_to(1), (std::vector<std::string>{"\r\n", "Opened"}));
  EXPECT_EQ(p.stderr_text(), "error");
  EXPECT_EQ(p.output_text(3), "aux");
  EXPECT_EQ(p.writes_to(platform::PRINTER_HANDLE), std::vector<std::string>{"printed"});

  // Streams go one way only and do not seek.
  EXPECT_EQ(write_text(p, 0, "x").error, SysError::access_denied);
  EXPECT_EQ(read_text(p, 1, 1), "");
  EXPECT_EQ(p.calls().back().error, SysError::access_denied);
  EXPECT_EQ(p.seek(1, 0, Whence::end).error, SysError::invalid);

  // A closed standard handle is gone, but what it received stays.
  EXPECT_EQ(p.close(1).error, SysError::none);
  EXPECT_EQ(write_text(p, 1, "late").error, SysError::invalid);
  EXPECT_EQ(p.stdout_text(), "\r\nOpened");
}

// --- Files ------------------------------------------------------------------------------

TEST(MemoryPlatformFiles, HandlesHaveTheirOwnPositionsAndAreReused) {
  MemoryPlatform p;
  p.add_file("A", "abcdef");
  const Handle first = p.open_existing("A", Device::none, Access::read, Share::compat).handle;
  const Handle second = p.open_existing("A", Device::none, Access::read, Share::compat).handle;
  EXPECT_EQ(first, platform::FIRST_FILE_HANDLE);
  EXPECT_EQ(second, platform::FIRST_FILE_HANDLE + 1);
  EXPECT_EQ(read_text(p, first, 4), "abcd");
  EXPECT_EQ(read_text(p, second, 2), "ab");
  EXPECT_EQ(read_text(p, first, 4), "ef");
  EXPECT_EQ(read_text(p, first, 4), "");

  EXPECT_EQ(p.close(first).error, SysError::none);
  EXPECT_EQ(p.create_exclusive("B", Access::write, Share::compat).handle, first);
  EXPECT_EQ(p.close(99).error, SysError::invalid);
}

TEST(MemoryPlatformFiles, WritesPastTheEndFillTheGapWithZeros) {
  MemoryPlatform p;
  const Handle h = p.create_exclusive("OUT", Access::read_write, Share::compat).handle;
  ASSERT_GE(h, platform::FIRST_FILE_HANDLE);
  EXPECT_TRUE(p.has_file("OUT"));
  EXPECT_EQ(p.file("OUT").size(), 0U);  // created empty, at once
  write_text(p, h, "ab");
  EXPECT_EQ(p.seek(h, 5, Whence::start).position, 5);
  write_text(p, h, "Z");
  EXPECT_EQ(p.file("OUT"), (std::vector<unsigned char>{'a', 'b', 0, 0, 0, 'Z'}));
  EXPECT_EQ(p.seek(h, -1, Whence::end).position, 5);
  write_text(p, h, "z");
  EXPECT_EQ(p.file_text("OUT"), std::string("ab\0\0\0z", 6));
  // A write inside the file overwrites in place and keeps what follows.
  EXPECT_EQ(p.seek(h, 1, Whence::start).position, 1);
  write_text(p, h, "B");
  EXPECT_EQ(p.file_text("OUT"), std::string("aB\0\0\0z", 6));
  EXPECT_EQ(p.seek(h, -7, Whence::end).error, SysError::invalid);
}

TEST(MemoryPlatformFiles, AccessOfTheHandleIsChecked) {
  MemoryPlatform p;
  p.add_file("F", "data");
  const Handle reader = p.open_existing("F", Device::none, Access::read, Share::compat).handle;
  const Handle writer = p.open_existing("F", Device::none, Access::write, Share::compat).handle;
  EXPECT_EQ(write_text(p, reader, "x").error, SysError::access_denied);
  EXPECT_EQ(read_text(p, writer, 4), "");
  EXPECT_EQ(p.calls().back().error, SysError::access_denied);
  EXPECT_EQ(p.file_text("F"), "data");
}

struct NameCase {
  const char* label;
  const char* name;
  SysError open_error;    // open_existing, read-only access
  SysError create_error;  // create_exclusive
  bool exists;
};

class FileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNames, OpenCreateAndExistAgree) {
  const NameCase& c = GetParam();
  MemoryPlatform p;
  p.add_directory("data/grids");
  p.add_file("data/grids/KOLBANDE.94", "grid");
  p.add_file("TOP", "top");

  const auto opened = p.open_existing(c.name, Device::none, Access::read, Share::compat);
  EXPECT_EQ(opened.error, c.open_error);
  EXPECT_EQ(opened.handle >= platform::FIRST_FILE_HANDLE, c.open_error == SysError::none);
  EXPECT_EQ(p.file_exists(c.name), c.exists);
  const std::size_t files_before = p.file_count();
  const auto created = p.create_exclusive(c.name, Access::read_write, Share::compat);
  EXPECT_EQ(created.error, c.create_error);
  EXPECT_EQ(p.file_count(), files_before + (c.create_error == SysError::none ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    MemoryPlatform, FileNames,
    ::testing::Values(
        NameCase{"file_in_directory", "data/grids/KOLBANDE.94", SysError::none, SysError::already_exists,
                 true},
        NameCase{"new_in_directory", "data/grids/NEW.94", SysError::not_found, SysError::none, false},
        NameCase{"missing_parent", "nodir/KOLBASCE.94", SysError::not_found, SysError::not_found, false},
        NameCase{"file_as_parent", "TOP/x", SysError::not_found, SysError::not_found, false},
        NameCase{"directory", "data/grids", SysError::access_denied, SysError::already_exists, true},
        NameCase{"parent_of_directory", "data", SysError::access_denied, SysError::already_exists, true},
        NameCase{"other_case", "top", SysError::not_found, SysError::none, false},
        NameCase{"inner_blank", "T OP", SysError::not_found, SysError::none, false},
        NameCase{"empty", "", SysError::not_found, SysError::not_found, false}),
    case_label);

TEST(MemoryPlatformFiles, ReadOnlyFileIsReadableButNeverChanged) {
  MemoryPlatform p;
  p.add_file("RO", "fixed", /*read_only=*/true);
  EXPECT_EQ(p.open_existing("RO", Device::none, Access::read_write, Share::compat).error,
            SysError::access_denied);
  EXPECT_EQ(p.open_existing("RO", Device::none, Access::write, Share::compat).error, SysError::access_denied);
  const auto reader = p.open_existing("RO", Device::none, Access::read, Share::compat);
  EXPECT_EQ(reader.error, SysError::none);
  EXPECT_EQ(read_text(p, reader.handle, 10), "fixed");
  EXPECT_EQ(p.create_exclusive("RO", Access::read_write, Share::compat).error, SysError::already_exists);
  const auto refused = p.remove_file("RO");
  EXPECT_EQ(refused.error, SysError::access_denied);
  EXPECT_EQ(refused.code, 13);
  EXPECT_EQ(p.file_text("RO"), "fixed");
}

TEST(MemoryPlatformFiles, RemovedFileStaysUsableThroughItsOpenHandle) {
  MemoryPlatform p;
  p.add_file("SCRATCH", "abc");
  const Handle h = p.open_existing("SCRATCH", Device::none, Access::read, Share::compat).handle;
  EXPECT_EQ(p.remove_file("SCRATCH").error, SysError::none);
  EXPECT_FALSE(p.has_file("SCRATCH"));
  EXPECT_FALSE(p.file_exists("SCRATCH"));
  EXPECT_EQ(read_text(p, h, 3), "abc");
  EXPECT_EQ(p.remove_file("SCRATCH").error, SysError::not_found);
}

TEST(MemoryPlatformFiles, LostCreateRaceFindsTheFileAndLeavesIt) {
  MemoryPlatform p;
  std::string hooked;
  p.before_create = [&](const std::string& name) {
    hooked = name;
    p.add_file(name, "theirs");
  };
  const auto result = p.create_exclusive("KOLBASCE.94", Access::read_write, Share::compat);
  EXPECT_EQ(hooked, "KOLBASCE.94");
  EXPECT_EQ(result.error, SysError::already_exists);
  EXPECT_EQ(result.code, 17);
  EXPECT_EQ(result.handle, -1);
  EXPECT_EQ(p.file_text("KOLBASCE.94"), "theirs");
}

struct ShareCase {
  const char* label;
  Access held_access;
  Share held_share;
  Access asked_access;
  Share asked_share;
  SysError error;
};

class ShareModes : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ShareModes, ConflictsAreRefused) {
  const ShareCase& c = GetParam();
  MemoryPlatform p;
  p.add_file("F", "x");
  ASSERT_EQ(p.open_existing("F", Device::none, c.held_access, c.held_share).error, SysError::none);
  const auto second = p.open_existing("F", Device::none, c.asked_access, c.asked_share);
  EXPECT_EQ(second.error, c.error);
  EXPECT_EQ(p.calls().back().share, c.asked_share);
}

INSTANTIATE_TEST_SUITE_P(
    MemoryPlatform, ShareModes,
    ::testing::Values(ShareCase{"compat_twice", Access::read_write, Share::compat, Access::read_write,
                                Share::compat, SysError::none},
                      ShareCase{"deny_none_twice", Access::read, Share::deny_none, Access::write,
                                Share::deny_none, SysError::none},
                      ShareCase{"asks_deny_while_open", Access::read, Share::compat, Access::read,
                                Share::deny_write, SysError::access_denied},
                      ShareCase{"held_deny_write_read_asked", Access::read, Share::deny_write, Access::read,
                                Share::compat, SysError::none},
                      ShareCase{"held_deny_write_write_asked", Access::read, Share::deny_write,
                                Access::read_write, Share::compat, SysError::access_denied},
                      ShareCase{"held_deny_read_write_asked", Access::write, Share::deny_read, Access::write,
                                Share::compat, SysError::none},
                      ShareCase{"held_deny_read_read_asked", Access::write, Share::deny_read, Access::read,
                                Share::deny_none, SysError::access_denied},
                      ShareCase{"held_deny_all", Access::read, Share::deny_read_write, Access::write,
                                Share::compat, SysError::access_denied}),
    case_label);

TEST(MemoryPlatformFiles, DevicesWithoutAFileOfTheirName) {
  MemoryPlatform p;
  const auto nul = p.open_existing("NUL", Device::null_device, Access::read_write, Share::compat);
  ASSERT_EQ(nul.error, SysError::none);
  EXPECT_EQ(write_text(p, nul.handle, "gone").count, 4U);
  EXPECT_EQ(read_text(p, nul.handle, 10), "");
  EXPECT_EQ(p.seek(nul.handle, 100, Whence::start).position, 0);
  EXPECT_EQ(p.file_count(), 0U);
  EXPECT_EQ(p.open_existing("NUL", Device::none, Access::read, Share::compat).error, SysError::not_found);
  EXPECT_EQ(p.open_existing("COM1", Device::serial_port, Access::read_write, Share::compat).error,
            SysError::not_found);

  // A test may stand a file in for a device.
  p.add_file("COM1", "modem");
  const auto com = p.open_existing("COM1", Device::serial_port, Access::read, Share::compat);
  ASSERT_EQ(com.error, SysError::none);
  EXPECT_EQ(read_text(p, com.handle, 10), "modem");
  EXPECT_EQ(p.calls_of(SysOp::open_existing).back().device, Device::serial_port);
}

TEST(MemoryPlatformFiles, OpenFilesAreLimited) {
  MemoryPlatform p;
  p.add_file("F", "");
  for (int i = 0; i < MAX_OPEN_FILES; ++i) {
    ASSERT_EQ(p.open_existing("F", Device::none, Access::read, Share::compat).error, SysError::none);
  }
  EXPECT_EQ(p.open_existing("F", Device::none, Access::read, Share::compat).error, SysError::too_many_open);
  EXPECT_EQ(p.create_exclusive("G", Access::read, Share::compat).error, SysError::too_many_open);
  EXPECT_FALSE(p.has_file("G"));
}

// --- The log --------------------------------------------------------------------------

TEST(MemoryPlatformLog, RecordsEveryCallWithItsArguments) {
  MemoryPlatform p;
  p.add_file("IN", std::string(2000, 'g'));
  p.is_terminal(0);
  const Handle in = p.open_existing("IN", Device::none, Access::read_write, Share::deny_write).handle;
  std::vector<unsigned char> record(1848);
  p.seek(in, 1848, Whence::start);
  p.read(in, record.data(), record.size());
  const Handle out = p.create_exclusive("OUT", Access::read_write, Share::compat).handle;
  write_text(p, out, std::string(1024, 'x'));
  write_text(p, out, std::string(116, 'y'));
  p.close(out);
  p.remove_file("OUT");

  const std::vector<SysCall>& log = p.calls();
  ASSERT_EQ(log.size(), 9U);
  EXPECT_EQ(log[0].op, SysOp::is_terminal);
  EXPECT_EQ(log[0].handle, 0);
  EXPECT_EQ(log[0].result, 0U);

  EXPECT_EQ(log[1].op, SysOp::open_existing);
  EXPECT_EQ(log[1].name, "IN");
  EXPECT_EQ(log[1].access, Access::read_write);
  EXPECT_EQ(log[1].share, Share::deny_write);
  EXPECT_EQ(log[1].handle, in);

  EXPECT_EQ(log[2].op, SysOp::seek);
  EXPECT_EQ(log[2].offset, 1848);
  EXPECT_EQ(log[2].whence, Whence::start);
  EXPECT_EQ(log[2].result, 1848U);

  EXPECT_EQ(log[3].op, SysOp::read);
  EXPECT_EQ(log[3].size, 1848U);
  EXPECT_EQ(log[3].result, 152U);  // what was left of the file

  EXPECT_EQ(log[4].op, SysOp::create_exclusive);
  EXPECT_EQ(log[4].handle, out);

  const auto writes = p.calls_of(SysOp::write, out);
  ASSERT_EQ(writes.size(), 2U);
  EXPECT_EQ(writes[0].size, 1024U);
  EXPECT_EQ(writes[0].result, 1024U);
  EXPECT_EQ(writes[1].size, 116U);
  EXPECT_EQ(writes[1].data, std::string(116, 'y'));

  EXPECT_EQ(log[7].op, SysOp::close);
  EXPECT_EQ(log[7].handle, out);
  EXPECT_EQ(log[8].op, SysOp::remove_file);
  EXPECT_EQ(log[8].name, "OUT");
  EXPECT_FALSE(p.has_file("OUT"));

  p.clear_log();
  EXPECT_TRUE(p.calls().empty());
  EXPECT_TRUE(p.writes_to(out).empty());
}

// --- Process ----------------------------------------------------------------------------

TEST(MemoryPlatformProcess, CommandLineInEitherShape) {
  MemoryPlatform p;
  EXPECT_FALSE(p.command_line().is_one_text);
  EXPECT_TRUE(p.command_line().words.empty());
  EXPECT_FALSE(p.environment().empty());
  EXPECT_EQ(p.process_id(), 4242U);

  p.set_arguments({"KOLBANDE.94", "second"});
  EXPECT_EQ(p.command_line().words, (std::vector<std::string>{"KOLBANDE.94", "second"}));
  p.set_command_line_text(" \"a b\" c");
  EXPECT_TRUE(p.command_line().is_one_text);
  EXPECT_EQ(p.command_line().text, " \"a b\" c");
  EXPECT_TRUE(p.command_line().words.empty());
  p.set_environment({"ONLY=1"});
  EXPECT_EQ(p.environment(), std::vector<std::string>{"ONLY=1"});
  p.set_process_id(123456789);
  EXPECT_EQ(p.process_id(), 123456789U);
}

}  // namespace
}  // namespace grid2asc::testing
