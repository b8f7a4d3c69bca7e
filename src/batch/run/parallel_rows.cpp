#include "batch/run/parallel_rows.h"

#include <algorithm>
#include <new>
#include <span>
#include <system_error>

#include "conversion/row_step.h"
#include "platform/atomic_wait.h"
#include "units/formatted_write.h"
#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/runtime.h"
#include "units/unit_record.h"

namespace grid2asc::batch {
namespace {

// However many threads the pool has: the blocks read ahead of the oldest
// not yet written, and so the memory, stay bounded.
constexpr std::size_t MAX_BLOCKS_IN_FLIGHT = 32;
// The threads of the pool that one file's blocks keep busy, at most: more
// made no file faster (measured: with the conversion reading and a thread
// of its own writing, two threads composing keep up with the writes the
// page cache takes), and each would hold two more blocks. The others stay
// free for the files beside it, and hold nothing.
constexpr std::size_t MOST_HELPERS_PER_FILE = 2;
// Room kept before each block's text for the bytes the output unit still
// holds from the block before (fewer than its buffer's 1024): they go to
// the system with the block, one write for the two.
constexpr std::size_t ROOM_BEFORE = 1024;

}  // namespace

ParallelRows::~ParallelRows() { withdraw_all(); }

void ParallelRows::Block::compose(RowFormatter& formatter) {
  text.assign(ROOM_BEFORE, '\0');
  formatter.compose(values, row_values, rows, text);
}

void ParallelRows::withdraw_all() {
  for (const std::unique_ptr<Block>& block : blocks_) pool_.withdraw(*block);
}

// One block being composed by each free thread and one waiting for each,
// beside the one being read: the free threads never wait for work, and
// without them the conversion composes each block as soon as it is read.
std::size_t ParallelRows::blocks_in_flight_limit() const {
  return std::min(MAX_BLOCKS_IN_FLIGHT, 1 + 2 * std::min(pool_.helpers(), MOST_HELPERS_PER_FILE));
}

void ParallelRows::write_oldest(units::Runtime& runtime) {
  Block* block = in_flight_.front();
  if (!formatter_) formatter_ = std::make_unique<RowFormatter>();
  // While a thread of the pool composes the oldest block, this one
  // composes the next that no thread has taken, rather than wait.
  while (!block->done() && !block->try_compose(*formatter_)) {
    const auto waiting = std::find_if(in_flight_.begin() + 1, in_flight_.end(),
                                      [this](Block* other) { return other->try_compose(*formatter_); });
    if (waiting == in_flight_.end()) break;
  }
  block->complete(*formatter_);
  if (writer_) writer_->raise_failure(runtime, *output_);
  units::write_composed_lines(runtime, conversion::OUTPUT_UNIT, block->text.data() + ROOM_BEFORE,
                              block->text.size() - ROOM_BEFORE, writer_.get(), ROOM_BEFORE);
  if (writer_) writer_->end_block(block->written);
  in_flight_.erase(in_flight_.begin());
  free_.push_back(block);
}

void ParallelRows::write_done(units::Runtime& runtime) {
  while (!in_flight_.empty() && in_flight_.front()->done()) write_oldest(runtime);
}

void ParallelRows::write_all_blocks(units::Runtime& runtime) {
  while (!in_flight_.empty()) write_oldest(runtime);
  if (writer_) {
    writer_->drain();
    writer_->raise_failure(runtime, *output_);
  }
}

ParallelRows::Block& ParallelRows::start_block(units::Runtime& runtime) {
  write_done(runtime);
  while (in_flight_.size() >= blocks_in_flight_limit()) write_oldest(runtime);
  Block* block = nullptr;
  // A block the writer still has is taken again only when the blocks are
  // as many as may be: two beyond those in flight, one being written and
  // one waiting for the writer, so that reading and writing go on at once.
  const bool written = !free_.empty() && free_.front()->written.load(std::memory_order_acquire);
  if (!free_.empty() && (written || blocks_.size() >= blocks_in_flight_limit() + 2)) {
    block = free_.front();
    free_.pop_front();
    platform::wait_while_equal(block->written, false);
  } else {
    blocks_.push_back(std::make_unique<Block>());
    block = blocks_.back().get();
  }
  block->row_values = row_values_;
  block->rows = 0;
  block->values.resize(block_rows_ * row_values_);
  return *block;
}

void ParallelRows::hand_out(Block& block) {
  in_flight_.push_back(&block);
  pool_.submit(block);
}

void ParallelRows::convert_rows(units::Runtime& runtime, std::int32_t col_count, std::int32_t row_count) {
  if (row_count < 1) return;
  row_values_ = conversion::stored_row_values(col_count);
  block_rows_ = std::max<std::size_t>(1, BLOCK_VALUES / std::max<std::size_t>(1, row_values_));
  if (static_cast<std::size_t>(row_count) * std::max<std::size_t>(1, row_values_) >= WRITER_THREAD_VALUES) {
    output_ = &units::connected_unit(runtime, conversion::OUTPUT_UNIT);
    try {
      writer_ = std::make_unique<BlockWriter>(runtime.platform, output_->handle);
    } catch (const std::system_error&) {
      // No thread for the writes (a thread limit, or too little address
      // space for its stack): the conversion writes its blocks itself, as
      // it does those of a smaller file.
    } catch (const std::bad_alloc&) {
    }
  }
  try {
    read_rows(runtime, col_count, row_count);
  } catch (...) {
    // Nothing of the rows is written after this: the close that follows
    // writes the rest of the unit's buffer after what went before it.
    if (writer_) writer_->drain();
    throw;
  }
}

void ParallelRows::read_rows(units::Runtime& runtime, std::int32_t col_count, std::int32_t row_count) {
  Block* block = &start_block(runtime);
  std::int32_t lead = 0;
  for (std::int64_t row = 1; row <= row_count; ++row) {
    if (block->rows == block_rows_) {
      hand_out(*block);
      block = &start_block(runtime);
    }
    const std::span<float> values(block->values.data() + block->rows * row_values_, row_values_);
    try {
      conversion::read_row(runtime, col_count, row + 1, lead, values);
    } catch (const units::RunFailure&) {
      // The rows before this one are written before the read's failure is
      // reported (or a failure to write them is reported instead), and the
      // report names the read, as the run's does.
      const units::StatementKind statement = runtime.statement;
      const units::OpenName name = runtime.current_name;
      if (block->rows > 0) hand_out(*block);
      write_all_blocks(runtime);
      runtime.statement = statement;
      runtime.current_name = name;
      throw;
    }
    ++block->rows;
  }
  hand_out(*block);
  write_all_blocks(runtime);
}

}  // namespace grid2asc::batch
