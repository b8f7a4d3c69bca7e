#include "compare/file_sources.h"

#include <cstddef>
#include <utility>

#include "conversion/grid_header.h"
#include "conversion/little_endian.h"

namespace grid2asc::compare {
namespace {

using conversion::GridHeader;
using conversion::RECORD_LENGTH;

// Header real k lies at 76 + 4 (k - 1) of record 1; value i of row r at
// 4 + 4 (i - 1) of record r + 1, behind the row's leading word.
constexpr std::int64_t HEADER_REALS_OFFSET = 56 + 8 + 3 * 4;
static_assert(offsetof(GridHeader, header_reals) == HEADER_REALS_OFFSET);
constexpr std::int64_t ROW_LEAD_LENGTH = 4;

}  // namespace

PlatformFile::PlatformFile(platform::Platform& platform, platform::Handle handle)
    : platform_(platform), handle_(handle) {}

PlatformFile::~PlatformFile() { platform_.close(handle_); }

platform::OpenResult PlatformFile::open(platform::Platform& platform, const std::string& name) {
  return platform.open_existing(name.c_str(), platform::Device::none, platform::Access::read,
                                platform::Share::deny_none);
}

std::size_t PlatformFile::read(unsigned char* data, std::size_t size) {
  const platform::IoResult result = platform_.read(handle_, data, size);
  if (result.error != platform::SysError::none) {
    throw CompareFailure("read failed: " + platform_.describe(result.code));
  }
  return result.count;
}

bool PlatformFile::read_at(std::int64_t offset, unsigned char* data, std::size_t size) {
  const platform::SeekResult moved = platform_.seek(handle_, offset, platform::Whence::start);
  if (moved.error != platform::SysError::none) {
    throw CompareFailure("seek failed: " + platform_.describe(moved.code));
  }
  while (size > 0) {
    const std::size_t count = read(data, size);
    if (count == 0) return false;
    data += count;
    size -= count;
  }
  return true;
}

GridFileValues::GridFileValues(platform::Platform& platform, std::string name)
    : platform_(platform), name_(std::move(name)) {}

std::optional<std::uint32_t> GridFileValues::header_real(int index) {
  if (index < 1 || index > 5) return std::nullopt;
  return real_at(HEADER_REALS_OFFSET + 4 * (index - 1));
}

std::optional<std::uint32_t> GridFileValues::row_value(std::int64_t row, int index) {
  if (row < 1 || index < 1 || static_cast<std::size_t>(index) > conversion::MAX_ROW_VALUES) {
    return std::nullopt;
  }
  return real_at(row * static_cast<std::int64_t>(RECORD_LENGTH) + ROW_LEAD_LENGTH + 4 * (index - 1));
}

std::optional<std::uint32_t> GridFileValues::real_at(std::int64_t offset) {
  if (!file_) {
    if (unreadable_) return std::nullopt;
    const platform::OpenResult opened = PlatformFile::open(platform_, name_);
    if (opened.error != platform::SysError::none) {
      unreadable_ = true;
      return std::nullopt;
    }
    file_.emplace(platform_, opened.handle);
  }
  unsigned char bytes[4];
  try {
    if (!file_->read_at(offset, bytes, sizeof bytes)) return std::nullopt;
  } catch (const CompareFailure&) {
    return std::nullopt;  // the value is shown without the real behind it
  }
  return conversion::little_endian_u32(bytes);
}

}  // namespace grid2asc::compare
