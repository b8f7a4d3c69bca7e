// What the run tells as it goes, to whoever tells the user: each file as
// it ends, and a moment to redraw the progress. Called from the run's
// threads, one file's end at a time.
#pragma once

#include <cstddef>

namespace grid2asc::batch {

class FileEvents {
 public:
  FileEvents() = default;
  FileEvents(const FileEvents&) = delete;
  FileEvents& operator=(const FileEvents&) = delete;
  virtual ~FileEvents() = default;

  // File `index` of the plan has ended; its record is complete. Returns
  // false when what it had to say could not be said (standard output
  // gone): the run then stops, since what is still to come would be lost.
  virtual bool file_ended(std::size_t index) = 0;
  // About four times a second while the run goes on, from a thread of its
  // own, when the run was asked to show its progress.
  virtual void redraw(double seconds) = 0;
};

}  // namespace grid2asc::batch
