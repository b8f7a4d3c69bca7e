// --vrt for one input: where the VRT finds its grid, and the VRT written
// from the grid's header, or a failure naming the file and no VRT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "batch/run/vrt_file.h"
#include "support/memory_platform.h"

namespace grid2asc::testing {
namespace {

using batch::vrt_source;
using batch::write_vrt;
using conversion::RECORD_LENGTH;
using platform::SysError;

TEST(VrtFileTest, WhereTheVrtFindsItsGrid) {
  struct Case {
    const char* input;
    const char* vrt;
    const char* name;
    bool relative;
  };
  const Case cases[] = {
    {"KOLBANDE.94", "KOLBANDE.94.vrt", "KOLBANDE.94", true},
    {"grids/KOLBANDE.94", "grids/KOLBANDE.94.vrt", "KOLBANDE.94", true},
    {"./grids//KOLBANDE.94", "grids/KOLBANDE.94.vrt", "KOLBANDE.94", true},
    {"grids/a/KOLBANDE.94", "out/a/KOLBANDE.94.vrt", "../../grids/a/KOLBANDE.94", true},
    {"../grids/KOLBANDE.94", "out/KOLBANDE.94.vrt", "../../grids/KOLBANDE.94", true},
    {"KOLBANDE.94", "out/KOLBANDE.94.vrt", "../KOLBANDE.94", true},
    // Names held as UTF-8 come out once as UTF-8, on Windows too.
    {"\xc3\x96lfelder/\xc3\x84rger.94", "out/\xc3\x84rger.94.vrt", "../\xc3\x96lfelder/\xc3\x84rger.94", true},
#if !defined(_WIN32)  // names from the root, as POSIX writes them
    // The VRT above the current folder, or absolute: the way back is not in
    // the names, so the grid is named from the root.
    {"grids/KOLBANDE.94", "../out/KOLBANDE.94.vrt", "/home/user/grids/KOLBANDE.94", false},
    {"grids/KOLBANDE.94", "/data/out/KOLBANDE.94.vrt", "/home/user/grids/KOLBANDE.94", false},
    {"/data/grids/KOLBANDE.94", "out/KOLBANDE.94.vrt", "/data/grids/KOLBANDE.94", false},
    {"/data/grids/../grids/KOLBANDE.94", "/data/out/KOLBANDE.94.vrt", "/data/grids/KOLBANDE.94", false},
#endif
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.input) + " from " + test.vrt);
    const batch::VrtSource source = vrt_source(test.input, test.vrt, "/home/user");
    EXPECT_EQ(source.name, test.name);
    EXPECT_EQ(source.relative_to_vrt, test.relative);
  }
  // A current folder of non-ASCII characters, taken whole: once as UTF-8.
#if defined(_WIN32)
  EXPECT_EQ(vrt_source("grids\\KOLBANDE.94", "D:\\out\\KOLBANDE.94.vrt", "C:\\\xc3\x96lfelder").name,
            "C:\\\xc3\x96lfelder\\grids\\KOLBANDE.94");
#else
  EXPECT_EQ(vrt_source("grids/KOLBANDE.94", "/data/out/KOLBANDE.94.vrt", "/home/\xc3\x96lfelder").name,
            "/home/\xc3\x96lfelder/grids/KOLBANDE.94");
#endif
}

// Writes straight to the platform's file of the VRT's name: enough to see
// what write_vrt hands on.
class PlainSink final : public batch::OutputSink {
 public:
  PlainSink(platform::Platform& system, std::string name) : system_(system), name_(std::move(name)) {}
  platform::OpenResult open_existing(platform::Access, platform::Share) override { return {}; }
  bool exists() override { return system_.file_exists(name_.c_str()); }
  platform::OpenResult create(platform::Access access, platform::Share share) override {
    return system_.create_exclusive(name_.c_str(), access, share);
  }
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override {
    return system_.write(handle, data, size);
  }
  platform::SeekResult seek(platform::Handle, std::int64_t, platform::Whence) override { return {}; }
  platform::StatusResult close(platform::Handle handle) override { return system_.close(handle); }
  platform::StatusResult remove() override { return system_.remove_file(name_.c_str()); }
  std::string settle(bool converted) override {
    settled_ = converted ? "kept" : "removed";
    if (!converted) remove();
    return {};
  }
  std::string settled_;

 private:
  platform::Platform& system_;
  std::string name_;
};

std::string grid_bytes(std::int32_t cols, std::int32_t rows, std::size_t size) {
  std::string bytes(size, '\0');
  // Little-endian, as the files are, whatever the test machine's order.
  for (int k = 0; k < 4; ++k) {
    bytes[64 + k] = static_cast<char>(static_cast<std::uint32_t>(cols) >> (8 * k));
    bytes[68 + k] = static_cast<char>(static_cast<std::uint32_t>(rows) >> (8 * k));
  }
  return bytes;
}

TEST(VrtFileTest, WrittenFromTheHeaderOrNotAtAll) {
  const std::size_t R = RECORD_LENGTH;
  struct Case {
    const char* name;
    std::string grid;
    std::optional<Fault> fault;
    const char* failure;  // after "g.94: no VRT written: "; empty when written
  };
  const Case cases[] = {
      {"whole_grid", grid_bytes(7, 2, 3 * R), std::nullopt, ""},
      {"empty_file", "", std::nullopt, "it holds 0 bytes, fewer than its header record's 1848"},
      {"short_header", grid_bytes(7, 2, 3 * R).substr(0, 1000), std::nullopt, "it holds 1000 bytes"},
      {"no_columns", grid_bytes(0, 2, 3 * R), std::nullopt, "its col count is 0"},
      {"rows_cut", grid_bytes(7, 2, 3 * R - 1), std::nullopt,
       "it holds 5543 bytes, fewer than the header and its 2 rows need (5544)"},
      {"read_fails", grid_bytes(7, 2, 3 * R), Fault{.op = SysOp::read, .error = SysError::other},
       "read failed: simulated error 5"},
      {"create_refused", grid_bytes(7, 2, 3 * R),
       Fault{.op = SysOp::create_exclusive, .error = SysError::access_denied},
       "g.94.vrt: cannot create it: simulated error 13"},
      {"disk_full", grid_bytes(7, 2, 3 * R), Fault{.op = SysOp::write, .error = SysError::device_full},
       "g.94.vrt: write failed: simulated error 28"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryPlatform system;
    system.add_file("g.94", test.grid);
    if (test.fault) system.add_fault(*test.fault);
    PlainSink sink(system, "g.94.vrt");
    const batch::VrtOutcome outcome = write_vrt(system, "g.94", "g.94.vrt", {"g.94", true}, sink);
    if (*test.failure == '\0') {
      EXPECT_TRUE(outcome.written) << outcome.failure;
      EXPECT_EQ(outcome.failure, "");
      const std::string text = system.file_text("g.94.vrt");
      EXPECT_EQ(outcome.bytes_written, static_cast<std::int64_t>(text.size()));
      EXPECT_EQ(outcome.bytes_read, static_cast<std::int64_t>(R));
      EXPECT_EQ(outcome.rows, 2);
      EXPECT_NE(text.find("rasterXSize=\"7\" rasterYSize=\"2\""), std::string::npos) << text;
      EXPECT_EQ(sink.settled_, "kept");
    } else {
      EXPECT_FALSE(outcome.written);
      EXPECT_EQ(outcome.failure.rfind(std::string("g.94: no VRT written: ") + test.failure, 0), 0U)
          << outcome.failure;
      EXPECT_FALSE(system.has_file("g.94.vrt"));
    }
  }
}

TEST(VrtFileTest, AVrtAlreadyThereIsLeftAsItWas) {
  MemoryPlatform system;
  system.add_file("g.94", grid_bytes(7, 2, 3 * RECORD_LENGTH));
  system.add_file("g.94.vrt", std::string_view("earlier"));
  PlainSink sink(system, "g.94.vrt");
  const batch::VrtOutcome outcome = write_vrt(system, "g.94", "g.94.vrt", {"g.94", true}, sink);
  EXPECT_EQ(outcome.failure, "g.94: no VRT written: g.94.vrt: file already exists");
  EXPECT_EQ(system.file_text("g.94.vrt"), "earlier");
}

}  // namespace
}  // namespace grid2asc::testing
