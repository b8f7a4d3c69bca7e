// The jobs of a run handed to its threads a folder at a time: the jobs in a
// row whose outputs go into one folder make a run of that folder, and no
// more than MOST_THREADS_PER_FOLDER threads take jobs of one run at once.
// A folder's entries change under one lock of the system's (each output
// named there takes it), and past a few threads the others only wait for
// it, spinning: on 100 000 tiny files in one folder fifteen threads took
// longer than four. So the threads spread over the folders that come next,
// and those with no folder to go to wait for a place in one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "batch/model/file_job.h"

namespace grid2asc::batch {

inline constexpr unsigned MOST_THREADS_PER_FOLDER = 4;

class FolderQueue {
 public:
  explicit FolderQueue(const std::vector<FileJob>& jobs);

  // Where a thread stands: the folder run it takes its jobs from.
  struct Place {
    std::optional<std::size_t> run;
  };

  // The next job for the thread at `place`, in its folder while that has
  // jobs left, else in the first with room for it; waits while every
  // folder with jobs left has its threads. nullopt once no job is left to
  // hand out, or the queue is closed.
  std::optional<std::size_t> take(Place& place);
  // No job is handed out from here on; the threads waiting are let go.
  void close();

 private:
  struct FolderRun {
    std::size_t next = 0;  // the next job to hand out
    std::size_t end = 0;
    unsigned threads = 0;  // taking jobs from it now
  };

  std::mutex mutex_;
  std::condition_variable room_;
  std::vector<FolderRun> runs_;
  std::size_t first_open_ = 0;  // every run before it is handed out
  bool closed_ = false;
};

}  // namespace grid2asc::batch
