// The conversions of one run of grid2asc-batch, shared by its threads: each
// file of the plan converted (or compared, or its VRT written) in turn by
// whichever thread is free, all it came to kept in its record, its end told
// as it comes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "batch/model/file_events.h"
#include "batch/model/file_record.h"
#include "batch/model/run_plan.h"
#include "batch/run/folder_queue.h"
#include "batch/run/format_pool.h"
#include "batch/run/temp_file_sink.h"
#include "platform/platform.h"

namespace grid2asc::batch {

class BatchRun {
 public:
  using Clock = std::chrono::steady_clock;
  using PlatformMaker = std::unique_ptr<platform::Platform> (*)();

  // `records` holds one record per job of `plan`. Each converting thread
  // makes a platform of its own with `make_platform`.
  BatchRun(const RunPlan& plan, std::vector<FileRecord>& records, PlatformMaker make_platform,
           FileEvents& events, Clock::time_point start);

  // Converts every file, with up to `plan.threads` threads; with
  // `show_progress`, the events are asked to redraw four times a second.
  void run(bool show_progress);

  // Stops the run: no file is started from here on, and those under way
  // stop at their next write, their temporaries removed; a file whose
  // bytes are all written is still put in place.
  void stop();
  static void stop_run(void* run) { static_cast<BatchRun*>(run)->stop(); }
  bool stopped() const { return stop_.load(); }
  // The flag an interrupt sets even where it can wake nothing.
  std::atomic<bool>& stop_flag() { return stop_; }

 private:
  void convert_files();
  // convert_files, then serving the pool, for one thread: a want of memory
  // outside any one file stops the run, and run() raises it once every
  // thread is done.
  void convert_and_serve();
  void convert_one(std::size_t i, std::unique_ptr<platform::Platform>& system);
  FileOutcome convert_job(std::size_t i, platform::Platform& system);
  void write_vrt_of(platform::Platform& system, std::size_t i);
  void redraw_until_done();

  const RunPlan& plan_;
  std::vector<FileRecord>& records_;
  PlatformMaker make_platform_;
  FileEvents& events_;
  Clock::time_point start_;
  FolderQueue queue_;
  std::atomic<std::size_t> files_done_{0};
  FormatPool pool_;
  std::atomic<bool> stop_{false};
  UnnamedFiles unnamed_files_;
  std::atomic<bool> out_of_memory_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;  // under mutex_
};

}  // namespace grid2asc::batch
