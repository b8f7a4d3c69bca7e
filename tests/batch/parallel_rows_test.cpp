// One file's conversion in grid2asc-batch, its rows composed in blocks by
// free threads and written in large writes, beside grid2asc converting the
// same file row after row: the same output bytes, and under the same fault
// the same bytes kept and the same report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch/run/convert_file.h"
#include "batch/tell/failure_line.h"
#include "batch/run/format_pool.h"
#include "batch/plan/output_plan.h"
#include "batch/model/typed_name.h"
#include "support/memory_platform.h"
#include "support/program_run.h"

namespace grid2asc::testing {
namespace {

using platform::SysError;

const std::string INPUT = "KOLBANDE.94";
const std::string OUTPUT = "KOLBASCE.94";

// The output created under its own name on the platform, and left there
// whatever the outcome: what grid2asc would have kept.
class KeptSink final : public batch::OutputSink {
 public:
  explicit KeptSink(platform::Platform& system) : system_(system) {}
  platform::OpenResult open_existing(platform::Access access, platform::Share share) override {
    return system_.open_existing(OUTPUT.c_str(), platform::Device::none, access, share);
  }
  bool exists() override { return system_.file_exists(OUTPUT.c_str()); }
  platform::OpenResult create(platform::Access access, platform::Share share) override {
    return system_.create_exclusive(OUTPUT.c_str(), access, share);
  }
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override {
    return system_.write(handle, data, size);
  }
  platform::SeekResult seek(platform::Handle handle, std::int64_t offset, platform::Whence whence) override {
    return system_.seek(handle, offset, whence);
  }
  platform::StatusResult close(platform::Handle handle) override { return system_.close(handle); }
  platform::StatusResult remove() override { return system_.remove_file(OUTPUT.c_str()); }
  std::string settle(bool) override { return {}; }

 private:
  platform::Platform& system_;
};

// A fault at a byte of a file, as a disk that fills up or a sector that
// cannot be read gives it: the transfer that reaches the byte moves what
// lies before it, and the next one fails with `error`.
struct ByteFault {
  std::string file;
  std::size_t at = 0;
  SysError error = SysError::other;
};

class ByteFaultPlatform final : public MemoryPlatform {
 public:
  std::vector<ByteFault> faults;

  platform::OpenResult open_existing(const char* name, platform::Device device, platform::Access access,
                                     platform::Share share) override {
    return opened(name, MemoryPlatform::open_existing(name, device, access, share));
  }
  platform::OpenResult create_exclusive(const char* name, platform::Access access,
                                        platform::Share share) override {
    return opened(name, MemoryPlatform::create_exclusive(name, access, share));
  }
  platform::IoResult read(platform::Handle handle, unsigned char* data, std::size_t size) override {
    const std::size_t allowed = room(handle, size);
    if (allowed == 0 && size > 0) return failed(handle);
    const platform::IoResult result = MemoryPlatform::read(handle, data, allowed);
    positions_[handle] += result.count;
    return result;
  }
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override {
    const std::size_t allowed = room(handle, size);
    if (allowed == 0 && size > 0) return failed(handle);
    const platform::IoResult result = MemoryPlatform::write(handle, data, allowed);
    positions_[handle] += result.count;
    return result;
  }

 private:
  platform::OpenResult opened(const char* name, platform::OpenResult result) {
    if (result.error == SysError::none) {
      names_[result.handle] = name;
      positions_[result.handle] = 0;
    }
    return result;
  }
  const ByteFault* fault_of(platform::Handle handle) const {
    const auto named = names_.find(handle);
    if (named == names_.end()) return nullptr;
    for (const ByteFault& fault : faults) {
      if (fault.file == named->second) return &fault;
    }
    return nullptr;
  }
  std::size_t room(platform::Handle handle, std::size_t size) const {
    const ByteFault* fault = fault_of(handle);
    if (fault == nullptr) return size;
    const std::size_t position = positions_.at(handle);
    return fault->at > position ? std::min(size, fault->at - position) : 0;
  }
  platform::IoResult failed(platform::Handle handle) {
    const SysError error = fault_of(handle)->error;
    return platform::IoResult{0, error, code_of(Fault{.op = SysOp::write, .error = error})};
  }

  std::map<platform::Handle, std::string> names_;
  std::map<platform::Handle, std::size_t> positions_;
};

struct Outcome {
  bool converted = false;
  std::string report;  // the failure line, or grid2asc's report made into one
  std::vector<unsigned char> output;
  bool has_output = false;
};

batch::FileJob job() { return batch::FileJob{INPUT, OUTPUT}; }

batch::TypedName typed() {
  MemoryPlatform names;
  return batch::type_name(INPUT, names);
}

Outcome grid2asc_outcome(const std::vector<unsigned char>& grid, const std::vector<ByteFault>& faults) {
  ByteFaultPlatform system;
  system.faults = faults;
  system.add_file(INPUT, grid);
  system.set_stdin(INPUT + "\n");
  Outcome outcome;
  outcome.converted = run_grid2asc(system) == 0;
  if (!outcome.converted) outcome.report = batch::failure_line(job(), typed(), system.stderr_text());
  outcome.has_output = system.has_file(OUTPUT);
  if (outcome.has_output) outcome.output = system.file(OUTPUT);
  return outcome;
}

// The batch's conversion of the grid with `helpers` free threads beside it.
Outcome batch_outcome(const std::vector<unsigned char>& grid, const std::vector<ByteFault>& faults,
                      unsigned helpers) {
  ByteFaultPlatform system;
  system.faults = faults;
  system.add_file(INPUT, grid);
  batch::FormatPool pool;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < helpers; ++i) threads.emplace_back([&pool] { pool.serve(); });
  KeptSink sink(system);
  batch::FileProgress progress;
  const batch::FileOutcome converted = batch::convert_file(system, job(), sink, progress, pool);
  pool.close();
  for (std::thread& thread : threads) thread.join();
  Outcome outcome;
  outcome.converted = converted.converted;
  outcome.report = converted.failure;
  outcome.has_output = system.has_file(OUTPUT);
  if (outcome.has_output) outcome.output = system.file(OUTPUT);
  return outcome;
}

void expect_same(const Outcome& batch, const Outcome& grid2asc) {
  EXPECT_EQ(batch.converted, grid2asc.converted);
  EXPECT_EQ(batch.report, grid2asc.report);
  ASSERT_EQ(batch.has_output, grid2asc.has_output);
  ASSERT_EQ(batch.output.size(), grid2asc.output.size());
  EXPECT_TRUE(batch.output == grid2asc.output) << "the outputs differ";
}

gridgen::GridDescription grid_of(std::int32_t cols, std::int32_t rows, gridgen::ValuePattern pattern) {
  gridgen::GridDescription grid;
  grid.ident = "parallel rows test grid";
  grid.label = "LABEL";
  grid.col_count = cols;
  grid.row_count = rows;
  grid.header_real_bits = {gridgen::float_bits(1.5F), gridgen::float_bits(-2.25F), 0, 0,
                           gridgen::float_bits(1e9F)};
  grid.pattern = std::move(pattern);
  return grid;
}

gridgen::ValuePattern typical_values() {
  gridgen::ValuePattern pattern;
  pattern.kind = gridgen::PatternKind::random;
  pattern.low = -10000.0;
  pattern.high = 10000.0;
  pattern.seed = 7;
  return pattern;
}

// Every kind of value the field treats apart: NaNs, infinities, zeros of
// both signs, subnormals, values too wide for the field, and values on
// either side of a rounding step.
gridgen::ValuePattern special_values() {
  gridgen::ValuePattern pattern;
  pattern.kind = gridgen::PatternKind::bits;
  const float limit = std::numeric_limits<float>::max();
  pattern.bit_list = {0x7fc00000,
                      0xffc00000,
                      0x7f800001,
                      0xff800001,
                      0x7f800000,
                      0xff800000,
                      0x00000000,
                      0x80000000,
                      0x00000001,
                      0x807fffff,
                      gridgen::float_bits(limit),
                      gridgen::float_bits(-limit),
                      gridgen::float_bits(9999.9999995F),
                      gridgen::float_bits(99999.99F),
                      gridgen::float_bits(-9999.999F),
                      gridgen::float_bits(1e7F),
                      gridgen::float_bits(-1e6F),
                      gridgen::float_bits(5e-7F),
                      gridgen::float_bits(-5e-7F),
                      gridgen::float_bits(4.9999997e-7F),
                      gridgen::float_bits(0.1F),
                      gridgen::float_bits(123456.789F),
                      gridgen::float_bits(1e-45F)};
  return pattern;
}

gridgen::ValuePattern random_bits() {
  gridgen::ValuePattern pattern;
  pattern.kind = gridgen::PatternKind::random_bits;
  pattern.seed = 11;
  return pattern;
}

// The output whole, whatever the threads and the blocks: row lengths of
// one, six and seven values and the longest, one row and many blocks of
// rows, and the header's counts that leave the rows out or fail them.
TEST(ParallelRowsTest, OutputIsGrid2ascsWhatever) {
  struct Case {
    const char* name;
    gridgen::GridDescription grid;
  };
  const Case cases[] = {
      {"cols_1_rows_1", grid_of(1, 1, typical_values())},
      {"cols_1_rows_100000", grid_of(1, 100000, typical_values())},
      {"cols_6_rows_100000", grid_of(6, 100000, typical_values())},
      {"cols_7_rows_100000_special", grid_of(7, 100000, special_values())},
      {"cols_461_rows_1", grid_of(461, 1, typical_values())},
      {"cols_461_rows_300", grid_of(461, 300, typical_values())},
      {"cols_461_rows_300_special", grid_of(461, 300, special_values())},
      {"cols_461_rows_300_random_bits", grid_of(461, 300, random_bits())},
      {"cols_0_rows_40000", grid_of(0, 40000, typical_values())},
      {"cols_negative_rows_5", grid_of(-3, 5, typical_values())},
      {"rows_0", grid_of(6, 0, typical_values())},
      {"rows_negative", grid_of(6, -4, typical_values())},
      {"cols_462_fails_first_row", grid_of(462, 3, typical_values())},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::vector<unsigned char> grid = gridgen::make_grid_bytes(test.grid);
    const Outcome expected = grid2asc_outcome(grid, {});
    for (const unsigned helpers : {0U, 1U, 3U}) {
      SCOPED_TRACE("helpers " + std::to_string(helpers));
      expect_same(batch_outcome(grid, {}, helpers), expected);
    }
  }
}

// A write that fails at any byte of the output: the bytes before it kept,
// and the report of the statement grid2asc was in when it met it (a row's
// write, or the close, which writes the last buffer's worth).
TEST(ParallelRowsTest, FailedWriteKeepsGrid2ascsBytesAndReport) {
  const SysError kinds[] = {SysError::device_full, SysError::access_denied, SysError::other};
  // 502 rows of one value make 7 whole buffers: the close writes a full one.
  const gridgen::GridDescription grids[] = {
      grid_of(7, 5000, typical_values()), grid_of(461, 150, typical_values()),
      grid_of(461, 600, typical_values()), grid_of(1, 502, typical_values())};
  for (const gridgen::GridDescription& description : grids) {
    const std::vector<unsigned char> grid = gridgen::make_grid_bytes(description);
    const std::size_t size = grid2asc_outcome(grid, {}).output.size();
    const std::size_t close_part = (size - 1) % 1024 + 1;  // what the close writes
    const std::size_t places[] = {
        0, 50, 1023, 1024, 1025, size / 3, size - close_part - 1, size - close_part, size - 1, size};
    for (const std::size_t at : places) {
      for (const SysError kind : kinds) {
        SCOPED_TRACE("cols " + std::to_string(description.col_count) + ", byte " + std::to_string(at) +
                     ", kind " + std::to_string(static_cast<int>(kind)));
        const std::vector<ByteFault> faults{{OUTPUT, at, kind}};
        const Outcome expected = grid2asc_outcome(grid, faults);
        for (const unsigned helpers : {0U, 3U}) expect_same(batch_outcome(grid, faults, helpers), expected);
      }
    }
  }
}

// A read that fails, or an input that ends early: every row before it
// written first, the read reported; and where a write failed before the
// read was reached, the write reported instead, as grid2asc meets it first.
TEST(ParallelRowsTest, FailedReadHasTheRowsBeforeItWritten) {
  // Rows written as they are read, and written by a thread of their own.
  for (const std::int32_t rows : {150, 600}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    const gridgen::GridDescription description = grid_of(461, rows, typical_values());
    const std::vector<unsigned char> grid = gridgen::make_grid_bytes(description);
    const std::size_t output_size = grid2asc_outcome(grid, {}).output.size();
    const std::size_t row_at = 1848;  // where the records of rows begin, and their length
    const auto row = [&](std::size_t fraction_of_eight) {
      return row_at * (1 + rows * fraction_of_eight / 8);
    };
    struct Case {
      const char* name;
      std::vector<ByteFault> faults;
      std::uint64_t cut_short = 0;
    };
    const Case cases[] = {
        {"header", {{INPUT, 100, SysError::other}}},
        {"first_row", {{INPUT, row_at + 10, SysError::other}}},
        {"middle_row", {{INPUT, row(4) + 1000, SysError::other}}},
        {"last_row", {{INPUT, grid.size() - 1, SysError::access_denied}}},
        {"ends_inside_a_row", {}, row(5) - 7},
        {"ends_after_first_row", {}, grid.size() - 2 * row_at},
        {"write_fails_before_the_read",
         {{INPUT, row(7), SysError::other}, {OUTPUT, output_size / 4, SysError::device_full}}},
        {"write_fails_after_the_read",
         {{INPUT, row(2), SysError::other}, {OUTPUT, output_size / 2, SysError::device_full}}},
    };
    for (const Case& test : cases) {
      SCOPED_TRACE(test.name);
      gridgen::GridDescription cut = description;
      cut.cut_short = test.cut_short;
      const std::vector<unsigned char> bytes = gridgen::make_grid_bytes(cut);
      const Outcome expected = grid2asc_outcome(bytes, test.faults);
      ASSERT_FALSE(expected.converted);
      for (const unsigned helpers : {0U, 3U}) {
        expect_same(batch_outcome(bytes, test.faults, helpers), expected);
      }
    }
  }
}

// A platform that takes one call at a time, as the in-memory one does: the
// input's reads and the output's writes of a file written by a thread of
// its own still reach it one after the other. Each write takes a while,
// so that a read coming meanwhile would be seen.
class OneCallAtATimePlatform final : public MemoryPlatform {
 public:
  bool overlapped() const { return overlapped_.load(); }

  platform::IoResult read(platform::Handle handle, unsigned char* data, std::size_t size) override {
    const Call call(*this);
    return MemoryPlatform::read(handle, data, size);
  }
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override {
    const Call call(*this);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return MemoryPlatform::write(handle, data, size);
  }

 private:
  class Call {
   public:
    explicit Call(OneCallAtATimePlatform& system) : system_(system) {
      if (system_.calls_.fetch_add(1) != 0) system_.overlapped_.store(true);
    }
    ~Call() { system_.calls_.fetch_sub(1); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    OneCallAtATimePlatform& system_;
  };

  std::atomic<int> calls_{0};
  std::atomic<bool> overlapped_{false};
};

TEST(ParallelRowsTest, PlatformTakingOneCallAtATimeGetsOneAtATime) {
  const std::vector<unsigned char> grid = gridgen::make_grid_bytes(grid_of(461, 5000, typical_values()));
  OneCallAtATimePlatform system;
  system.add_file(INPUT, grid);
  batch::FormatPool pool;
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back([&pool] { pool.serve(); });
  KeptSink sink(system);
  batch::FileProgress progress;
  const batch::FileOutcome converted = batch::convert_file(system, job(), sink, progress, pool);
  pool.close();
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(converted.converted) << converted.failure;
  EXPECT_FALSE(system.overlapped());
  EXPECT_TRUE(system.file(OUTPUT) == grid2asc_outcome(grid, {}).output);
}

}  // namespace
}  // namespace grid2asc::testing
