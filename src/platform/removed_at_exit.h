// Files that the process removes when it must end at once (a second
// interrupt): the temporaries of the files under way. Each name is made
// ready in the system's own form when it is held, so that removing them all
// at the end takes no allocation, no lock and no call but the system's
// removal of a name, and is safe even in a signal handler.
#pragma once

#include <atomic>
#include <string_view>

namespace grid2asc::platform {

class FileRemovedAtExit {
 public:
  FileRemovedAtExit() = default;
  FileRemovedAtExit(const FileRemovedAtExit&) = delete;
  FileRemovedAtExit& operator=(const FileRemovedAtExit&) = delete;
  ~FileRemovedAtExit() { release(); }

  // From here on, the file `name` (UTF-8, a relative name from the current
  // folder) is removed if the process ends at once; it takes the place of
  // the name held before. Without the memory to keep it, it is not held.
  void hold(std::string_view name);
  // The file is no longer removed at the end.
  void release();

 private:
  std::atomic<const void*>* slot_ = nullptr;
  void* name_ = nullptr;  // the system's form of the name
};

// Removes every file held, once: the end of a process that ends at once.
void remove_files_held_at_exit();

}  // namespace grid2asc::platform
