// The writes of one conversion's blocks of rows, made by a thread of their
// own in the order they were handed, while the conversion reads on. Each
// piece goes to the system through write_all, as the conversion's own write
// would; the first that fails is kept, and every piece after it is dropped
// unwritten, so that the file holds what the system took up to the failure
// and nothing after it. The conversion raises the failure at its next write
// statement, or before it reports anything else.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "units/file_output.h"
#include "units/run_failure.h"
#include "units/runtime.h"
#include "units/unit_record.h"

namespace grid2asc::batch {

class BlockWriter final : public units::BulkSender {
 public:
  // Writes to `handle` through `system`, which must take calls from this
  // thread and the conversion's at once.
  BlockWriter(platform::Platform& system, platform::Handle handle);
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  // Drops what is not written yet, and ends the thread.
  ~BlockWriter();

  // One piece to write after those handed before. The bytes of the unit's
  // buffer are copied; a block's own bytes must stay until the block is
  // written (end_block).
  void send(const unsigned char* data, std::size_t size, bool lasting) override;
  // The pieces handed since the last end_block make one block: `written`
  // becomes true once they are written, or dropped after a failure.
  void end_block(std::atomic<bool>& written);
  // Waits until every piece handed is written or dropped.
  void drain();
  // A write that failed, raised as the failure of a write statement on
  // `unit` of `runtime`; nothing when none failed. The unit's buffer is
  // emptied first: its bytes came after those that failed, and the run
  // that meets a failed write never puts them there.
  void raise_failure(units::Runtime& runtime, units::UnitRecord& unit);

 private:
  struct Piece {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::vector<unsigned char> copy;       // the unit buffer's bytes
    std::atomic<bool>* written = nullptr;  // set once done: the end of a block
  };

  void write_pieces();

  units::Runtime runtime_;  // the writes' own, on the same platform
  platform::Handle handle_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Piece> pieces_;
  bool busy_ = false;
  bool stopping_ = false;
  std::optional<units::RunFailure> failure_;
  std::thread thread_;
};

}  // namespace grid2asc::batch
