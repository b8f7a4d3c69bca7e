// The rows of one file's conversion in blocks: each block's records read in
// turn by the run, its lines composed by a thread of the pool (or by the
// conversion itself), and the blocks written in row order, each in one
// write statement of the run, in large writes. The output file and every
// report are those of the run converting row after row: the bytes that go
// to the system, and the bytes left in the unit's buffer for its close, are
// the same at every row; a read that fails has every row before it written
// first, as the run writes each row before it reads the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "batch/format_pool.h"
#include "batch/row_formatter.h"
#include "conversion/conversion_run.h"

namespace grid2asc::batch {

// The values a block holds, whatever the row length: a few hundred KiB of
// text to a write.
inline constexpr std::size_t BLOCK_VALUES = 32768;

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
    void compose(RowFormatter& formatter) override;
  };

  Block& start_block(units::Runtime& runtime);
  void write_oldest(units::Runtime& runtime);
  void write_done(units::Runtime& runtime);
  void write_all_blocks(units::Runtime& runtime);
  void hand_out(Block& block);
  // Every block back from the pool, composed or not.
  void withdraw_all();
  std::size_t blocks_in_flight_limit() const;

  FormatPool& pool_;
  std::unique_ptr<RowFormatter> formatter_;  // this conversion's own
  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<Block*> free_;
  std::vector<Block*> in_flight_;  // oldest first
  std::size_t row_values_ = 0;
  std::size_t block_rows_ = 0;
};

}  // namespace grid2asc::batch
