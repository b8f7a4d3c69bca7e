// The trusted file and the binary grid read through the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "compare/sources.h"
#include "platform/platform.h"

namespace grid2asc::compare {

// A file opened for reading, closed when this goes.
class PlatformFile : public ByteSource {
 public:
  PlatformFile(platform::Platform& platform, platform::Handle handle);
  ~PlatformFile() override;

  // Opens `name` for reading; the failure (not_found and the others) when it cannot.
  static platform::OpenResult open(platform::Platform& platform, const std::string& name);

  std::size_t read(unsigned char* data, std::size_t size) override;
  // Reads `size` bytes at `offset`; false when the file ends before them.
  // A failure throws CompareFailure.
  bool read_at(std::int64_t offset, unsigned char* data, std::size_t size);

 private:
  platform::Platform& platform_;
  platform::Handle handle_;
};

// The reals of a binary grid file, each read from its record when asked:
// only the values behind differing fields are ever read, and the file is
// opened at the first of them.
class GridFileValues : public GridValues {
 public:
  GridFileValues(platform::Platform& platform, std::string name);

  std::optional<std::uint32_t> header_real(int index) override;
  std::optional<std::uint32_t> row_value(std::int64_t row, int index) override;

 private:
  std::optional<std::uint32_t> real_at(std::int64_t offset);

  platform::Platform& platform_;
  std::string name_;
  std::optional<PlatformFile> file_;
  bool unreadable_ = false;
};

}  // namespace grid2asc::compare
