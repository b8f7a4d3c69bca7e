// The platform of a runtime that reaches no system: its units are
// connected to memory (units/sink_unit.h), so it asks for memory alone,
// which comes from the heap; every other call is refused.
#pragma once

#include <cstdlib>

#include "platform/platform.h"

namespace grid2asc::platform {

class NoSystemPlatform final : public Platform {
 public:
  IoResult read(Handle, unsigned char*, std::size_t) override { return IoResult{0, SysError::invalid, 0}; }
  IoResult write(Handle, const unsigned char*, std::size_t) override { return IoResult{0, SysError::invalid, 0}; }
  SeekResult seek(Handle, std::int64_t, Whence) override { return SeekResult{0, SysError::invalid, 0}; }
  bool is_terminal(Handle) override { return false; }
  OpenResult open_existing(const char*, Device, Access, Share) override { return refused_open(); }
  OpenResult create_exclusive(const char*, Access, Share) override { return refused_open(); }
  bool file_exists(const char*) override { return false; }
  StatusResult close(Handle) override { return unsupported(); }
  StatusResult remove_file(const char*) override { return unsupported(); }
  void* allocate(std::size_t size) override { return std::malloc(size); }
  void release(void* block) override { std::free(block); }
  CommandLine command_line() override { return {}; }
  std::vector<std::string> environment() override { return {}; }
  std::uint32_t process_id() override { return 0; }
  std::string describe(int) override { return "no system here"; }

 private:
  static OpenResult refused_open() { return OpenResult{-1, SysError::invalid, 0}; }
};

}  // namespace grid2asc::platform
