// A unit connected to memory: its records are the bytes a file unit's
// write statements give, handed to the sink a full buffer at a time, and
// no call reaches the system for them.
#include "units/sink_unit.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "conversion/row_step.h"
#include "support/memory_platform.h"
#include "units/file_output.h"
#include "units/open_close.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

class PiecesSink final : public units::BufferSink {
 public:
  std::vector<std::string> pieces;
  void take(const unsigned char* data, std::size_t size) override {
    pieces.emplace_back(reinterpret_cast<const char*>(data), size);
  }
};

const std::vector<float> ROW = {1.5F, -2.25F, 1e6F, 0.0F, 3.0F, -0.5F, 7.0F, 123456.0F};

TEST(SinkUnit, TakesTheBytesAFileUnitWritesInBufferSizedPieces) {
  // The file unit: the run's own output, opened as the run opens it.
  MemoryPlatform file_system;
  units::Runtime file_runtime(file_system);
  conversion::open_output(file_runtime, "OUT.ASC", 1024);
  for (int row = 0; row < 3; ++row) conversion::write_row(file_runtime, ROW);
  units::close_unit(file_runtime, conversion::OUTPUT_UNIT, std::nullopt);
  const std::string expected = file_system.file_text("OUT.ASC");

  MemoryPlatform system;
  units::Runtime runtime(system);
  PiecesSink sink;
  constexpr std::size_t BUFFER = 64;
  units::connect_to_sink(runtime, conversion::OUTPUT_UNIT, "rows", BUFFER, sink);
  const std::size_t calls_before = system.calls().size();
  for (int row = 0; row < 3; ++row) conversion::write_row(runtime, ROW);
  units::write_out_buffer(runtime, units::connected_unit(runtime, conversion::OUTPUT_UNIT));

  std::string taken;
  for (std::size_t i = 0; i < sink.pieces.size(); ++i) {
    if (i + 1 < sink.pieces.size()) {
      EXPECT_EQ(sink.pieces[i].size(), BUFFER) << "piece " << i;
    }
    taken += sink.pieces[i];
  }
  EXPECT_EQ(taken, expected);
  EXPECT_GT(sink.pieces.size(), 1U);
  EXPECT_EQ(system.calls().size(), calls_before) << "a call reached the system";
}

}  // namespace
}  // namespace grid2asc::testing
