#include "batch/run/block_writer.h"

#include <utility>

namespace grid2asc::batch {

BlockWriter::BlockWriter(platform::Platform& system, platform::Handle handle)
    : runtime_(system), handle_(handle), thread_([this] { write_pieces(); }) {}

BlockWriter::~BlockWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  for (Piece& piece : pieces_) {
    if (piece.written != nullptr) piece.written->store(true, std::memory_order_release);
  }
}

void BlockWriter::send(const unsigned char* data, std::size_t size, bool lasting) {
  Piece piece;
  if (lasting) {
    piece.data = data;
  } else {
    piece.copy.assign(data, data + size);
  }
  piece.size = size;
  {
    const std::lock_guard lock(mutex_);
    pieces_.push_back(std::move(piece));
  }
  wake_.notify_one();
}

void BlockWriter::end_block(std::atomic<bool>& written) {
  written.store(false, std::memory_order_relaxed);
  Piece mark;
  mark.written = &written;
  {
    const std::lock_guard lock(mutex_);
    pieces_.push_back(std::move(mark));
  }
  wake_.notify_one();
}

void BlockWriter::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return pieces_.empty() && !busy_; });
}

void BlockWriter::raise_failure(units::Runtime& runtime, units::UnitRecord& unit) {
  std::optional<units::RunFailure> failure;
  {
    const std::lock_guard lock(mutex_);
    failure = failure_;
  }
  if (!failure) return;
  runtime.begin_statement(units::StatementKind::write, unit.stored_name());
  unit.fill = 0;
  throw *failure;
}

void BlockWriter::write_pieces() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pieces_.empty(); });
    if (stopping_) return;
    Piece piece = std::move(pieces_.front());
    pieces_.pop_front();
    const bool failed = failure_.has_value();
    busy_ = true;
    lock.unlock();
    if (piece.written != nullptr) {
      piece.written->store(true, std::memory_order_release);
      piece.written->notify_all();
    } else if (!failed) {
      const unsigned char* data = piece.copy.empty() ? piece.data : piece.copy.data();
      try {
        units::write_all(runtime_, handle_, data, piece.size);
      } catch (const units::RunFailure& caught) {
        lock.lock();
        failure_ = caught;
        lock.unlock();
      }
    }
    lock.lock();
    busy_ = false;
    if (pieces_.empty()) idle_.notify_all();
  }
}

}  // namespace grid2asc::batch
