// Counting the program's calls of the global operator new: a test that says
// "nothing is allocated per row" counts them around the rows, so that a
// std::vector or std::string made for each row fails it, not only memory
// asked of the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::testing {

// Counts, while it lives, the calls on this thread of the global operator
// new in its plain, array and nothrow forms (the test programs replace
// them with counting ones). Over-aligned forms are not counted.
class NewCount {
 public:
  NewCount();
  NewCount(const NewCount&) = delete;
  NewCount& operator=(const NewCount&) = delete;
  ~NewCount();

  std::size_t calls() const { return calls_; }

  // While one lives, nothing is counted on this thread.
  class Paused {
   public:
    Paused();
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;
    ~Paused();
  };

 private:
  std::size_t calls_ = 0;
  std::size_t* outer_ = nullptr;
};

// A platform that hands every call to `below` with the count paused: what a
// test platform allocates for itself (its log of calls, its files' bytes) is
// the system's, not the program's.
class UncountedPlatform : public platform::Platform {
 public:
  explicit UncountedPlatform(platform::Platform& below) : below_(below) {}

  platform::IoResult read(platform::Handle handle, unsigned char* data, std::size_t size) override;
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override;
  platform::SeekResult seek(platform::Handle handle, std::int64_t offset, platform::Whence whence) override;
  bool is_terminal(platform::Handle handle) override;
  platform::OpenResult open_existing(const char* name, platform::Device device, platform::Access access,
                                     platform::Share share) override;
  platform::OpenResult create_exclusive(const char* name, platform::Access access,
                                        platform::Share share) override;
  bool file_exists(const char* name) override;
  platform::StatusResult close(platform::Handle handle) override;
  platform::StatusResult remove_file(const char* name) override;
  void* allocate(std::size_t size) override;
  void release(void* block) override;
  platform::CommandLine command_line() override;
  std::vector<std::string> environment() override;
  std::uint32_t process_id() override;
  std::string describe(int code) override;

 private:
  platform::Platform& below_;
};

}  // namespace grid2asc::testing
