// The rows of one file's conversion in blocks: each block's records read in
// turn by the run, its lines composed by a thread of the pool (or by the
// conversion itself), and the blocks written in row order, each in one
// write statement of the run, in large writes. The output file and every
// report are those of the run converting row after row: the bytes that go
// to the system, and the bytes left in the unit's buffer for its close, are
// the same at every row; a read that fails has every row before it written
// first, as the run writes each row before it reads the next.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "batch/run/block_writer.h"
#include "batch/run/format_pool.h"
#include "batch/run/row_formatter.h"
#include "conversion/conversion_run.h"

namespace grid2asc::batch {

// The values a block holds, whatever the row length: about 512 KiB of text,
// written in one call. The page cache took writes of 256 KiB to 1 MiB
// alike, and 4 MiB ones more slowly (bench/batch/run_scale_bench.sh);
// larger blocks were no faster by more than the machine's noise, and each
// costs its size again in memory.
inline constexpr std::size_t BLOCK_VALUES = 42500;
// From this many values on, a file's blocks are written by a thread of
// their own (BlockWriter) while its records are read; a smaller file is
// written as it is read, without a thread started for it.
inline constexpr std::size_t WRITER_THREAD_VALUES = 4 * BLOCK_VALUES;

class ParallelRows final : public conversion::RowPass {
 public:
  explicit ParallelRows(FormatPool& pool) : pool_(pool) {}
  ~ParallelRows() override;

  void convert_rows(units::Runtime& runtime, std::int32_t col_count, std::int32_t row_count) override;

 private:
  struct Block final : FormatJob {
    std::vector<float> values;
    std::size_t row_values = 0;
    std::size_t rows = 0;
    std::vector<char> text;
    std::atomic<bool> written{true};  // the writer is done with `text`
    void compose(RowFormatter& formatter) override;
  };

  Block& start_block(units::Runtime& runtime);
  void write_oldest(units::Runtime& runtime);
  void write_done(units::Runtime& runtime);
  void write_all_blocks(units::Runtime& runtime);
  void read_rows(units::Runtime& runtime, std::int32_t col_count, std::int32_t row_count);
  void hand_out(Block& block);
  // Every block back from the pool, composed or not.
  void withdraw_all();
  std::size_t blocks_in_flight_limit() const;

  FormatPool& pool_;
  std::unique_ptr<RowFormatter> formatter_;  // this conversion's own
  std::vector<std::unique_ptr<Block>> blocks_;
  std::deque<Block*> free_;        // the oldest written first
  std::vector<Block*> in_flight_;  // oldest first
  std::size_t row_values_ = 0;
  std::size_t block_rows_ = 0;
  units::UnitRecord* output_ = nullptr;  // the run's output unit, while the rows are converted
  // Declared after the blocks: it ends, and stops reading them, first.
  std::unique_ptr<BlockWriter> writer_;
};

}  // namespace grid2asc::batch
