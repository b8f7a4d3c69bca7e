#include "batch/run/folder_queue.h"

#include <string_view>

#include "batch/model/path_names.h"

namespace grid2asc::batch {

FolderQueue::FolderQueue(const std::vector<FileJob>& jobs) {
  std::string_view folder;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const std::string_view here = folder_of(jobs[i].output);
    if (runs_.empty() || here != folder) {
      runs_.push_back(FolderRun{i, i, 0});
      folder = here;
    }
    runs_.back().end = i + 1;
  }
}

std::optional<std::size_t> FolderQueue::take(Place& place) {
  std::unique_lock lock(mutex_);
  if (place.run) {
    FolderRun& mine = runs_[*place.run];
    if (mine.next < mine.end && !closed_) return mine.next++;
    --mine.threads;
    place.run.reset();
    room_.notify_all();
  }
  for (;;) {
    if (closed_) return std::nullopt;
    while (first_open_ < runs_.size() && runs_[first_open_].next == runs_[first_open_].end) ++first_open_;
    if (first_open_ == runs_.size()) return std::nullopt;
    for (std::size_t r = first_open_; r < runs_.size(); ++r) {
      FolderRun& run = runs_[r];
      if (run.next == run.end || run.threads >= MOST_THREADS_PER_FOLDER) continue;
      ++run.threads;
      place.run = r;
      return run.next++;
    }
    room_.wait(lock);
  }
}

void FolderQueue::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
}

}  // namespace grid2asc::batch
