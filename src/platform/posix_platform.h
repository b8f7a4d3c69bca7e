// The platform on a POSIX system: file descriptors as handles, errno values
// turned into failure kinds at this door and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::platform {

class PosixPlatform final : public Platform {
 public:
  // `words` are the command-line arguments after the program name.
  // Ignores SIGPIPE for the whole process, so that a write to a pipe nobody
  // reads fails with a value instead of ending the process.
  explicit PosixPlatform(std::vector<std::string> words = {});

  IoResult read(Handle handle, unsigned char* data, std::size_t size) override;
  IoResult write(Handle handle, const unsigned char* data, std::size_t size) override;
  SeekResult seek(Handle handle, std::int64_t offset, Whence whence) override;
  bool is_terminal(Handle handle) override;

  OpenResult open_existing(const char* name, Device device, Access access,
                           Share share) override;
  OpenResult create_exclusive(const char* name, Access access, Share share) override;
  bool file_exists(const char* name) override;
  StatusResult close(Handle handle) override;
  StatusResult remove_file(const char* name) override;

  void* allocate(std::size_t size) override;
  void release(void* block) override;

  CommandLine command_line() override;
  std::vector<std::string> environment() override;
  std::uint32_t process_id() override;

  std::string describe(int code) override;

 private:
  std::vector<std::string> words_;
};

}  // namespace grid2asc::platform
