// The threads of a batch run that have no file of their own to convert:
// they compose the lines of rows for the conversions still under way.
//
// A conversion hands a block of rows to the pool as a job and goes on
// reading; a thread of the pool that is free takes the job and composes it.
// The conversion writes the blocks in row order: one no thread has taken
// yet when its turn comes, it composes itself, so that no conversion ever
// waits for a thread that is busy elsewhere, and a run without free threads
// is a conversion composing its own rows one block after the other.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "batch/run/row_formatter.h"

namespace grid2asc::batch {

class FormatJob {
 public:
  FormatJob() = default;
  FormatJob(const FormatJob&) = delete;
  FormatJob& operator=(const FormatJob&) = delete;
  virtual ~FormatJob() = default;

  // Composes the job with `formatter`. Called once, by whichever thread
  // claimed the job.
  virtual void compose(RowFormatter& formatter) = 0;

  // The job for the calling thread, unless a thread has it already.
  bool claim();
  // Composes the job in the calling thread if no thread has claimed it.
  bool try_compose(RowFormatter& formatter);
  // Composes the job in the calling thread if no other has claimed it,
  // else waits until that thread is done with it (and composes it after
  // all when that thread could not, for want of memory).
  void complete(RowFormatter& formatter);
  // Waits for a thread that has claimed the job to be done with it.
  void settle();
  bool done() const { return state_.load(std::memory_order_acquire) >= State::composed; }

 private:
  friend class FormatPool;
  enum class State { queued, claimed, composed, failed };
  // Composes a job already claimed, and tells whoever waits for it.
  void run(RowFormatter& formatter);
  // The same in the conversion's own thread: a failure is passed on, the
  // job marked failed.
  void compose_here(RowFormatter& formatter);
  void finished(State outcome);

  std::atomic<State> state_{State::composed};
};

class FormatPool {
 public:
  // The job goes into the queue, for any free thread.
  void submit(FormatJob& job);
  // Composes jobs as they come until close() is called. For a thread that
  // has nothing else to do.
  void serve();
  // Takes the job out of the queue, and waits for a thread that has it to
  // be done with it: after this no thread of the pool refers to it.
  void withdraw(FormatJob& job);
  // No more jobs: the threads in serve() return once the queue is empty.
  void close();
  // Threads in serve() now.
  std::size_t helpers() const { return helpers_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<FormatJob*> queue_;
  bool closed_ = false;
  std::atomic<std::size_t> helpers_{0};
};

}  // namespace grid2asc::batch
