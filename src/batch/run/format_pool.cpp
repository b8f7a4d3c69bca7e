#include "batch/run/format_pool.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/atomic_wait.h"

namespace grid2asc::batch {

bool FormatJob::claim() {
  State queued = State::queued;
  return state_.compare_exchange_strong(queued, State::claimed, std::memory_order_acq_rel);
}

void FormatJob::finished(State outcome) {
  state_.store(outcome, std::memory_order_release);
  state_.notify_all();
}

void FormatJob::run(RowFormatter& formatter) {
  try {
    compose(formatter);
  } catch (const std::bad_alloc&) {
    finished(State::failed);
    return;
  }
  finished(State::composed);
}

void FormatJob::settle() {
  for (State now = state_.load(std::memory_order_acquire); now == State::claimed;
       now = state_.load(std::memory_order_acquire)) {
    platform::wait_while_equal(state_, now);
  }
}

void FormatJob::compose_here(RowFormatter& formatter) {
  try {
    compose(formatter);
  } catch (...) {
    // Never left claimed: the conversion that withdraws it waits for no one.
    finished(State::failed);
    throw;
  }
  finished(State::composed);
}

bool FormatJob::try_compose(RowFormatter& formatter) {
  if (!claim()) return false;
  compose_here(formatter);
  return true;
}

void FormatJob::complete(RowFormatter& formatter) {
  if (!claim()) {
    settle();
    if (state_.load(std::memory_order_acquire) == State::composed) return;
  }
  compose_here(formatter);
}

void FormatPool::submit(FormatJob& job) {
  job.state_.store(FormatJob::State::queued, std::memory_order_release);
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(&job);
  }
  wake_.notify_one();
}

void FormatPool::serve() {
  std::unique_ptr<RowFormatter> formatter;
  helpers_.fetch_add(1, std::memory_order_relaxed);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) break;
    FormatJob* job = queue_.front();
    queue_.pop_front();
    // A job its conversion has taken back is no longer this thread's.
    if (!job->claim()) continue;
    lock.unlock();
    try {
      if (!formatter) formatter = std::make_unique<RowFormatter>();
      job->run(*formatter);
    } catch (const std::bad_alloc&) {
      // No formatter of its own: the job is given up, and its conversion
      // composes it itself.
      job->finished(FormatJob::State::failed);
    }
    lock.lock();
  }
  helpers_.fetch_sub(1, std::memory_order_relaxed);
}

void FormatPool::withdraw(FormatJob& job) {
  {
    const std::lock_guard lock(mutex_);
    std::erase(queue_, &job);
  }
  job.settle();
}

void FormatPool::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
}

}  // namespace grid2asc::batch
