#include "batch/run/row_formatter.h"

#include <cstdlib>
#include <new>

#include "conversion/row_step.h"
#include "units/file_output.h"
#include "units/open_close.h"
#include "units/run_failure.h"

namespace grid2asc::batch {
namespace {

using platform::SysError;

constexpr platform::Handle TEXT_HANDLE = platform::FIRST_FILE_HANDLE;

}  // namespace

platform::IoResult RowFormatter::GatherPlatform::read(platform::Handle, unsigned char*, std::size_t) {
  return platform::IoResult{0, SysError::invalid, 0};
}

platform::IoResult RowFormatter::GatherPlatform::write(platform::Handle, const unsigned char* data,
                                                       std::size_t size) {
  text->insert(text->end(), reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  return platform::IoResult{size, SysError::none, 0};
}

platform::SeekResult RowFormatter::GatherPlatform::seek(platform::Handle, std::int64_t, platform::Whence) {
  return platform::SeekResult{0, SysError::invalid, 0};
}

platform::OpenResult RowFormatter::GatherPlatform::open_existing(const char*, platform::Device,
                                                                 platform::Access, platform::Share) {
  return platform::OpenResult{-1, SysError::not_found, 0};
}

platform::OpenResult RowFormatter::GatherPlatform::create_exclusive(const char*, platform::Access,
                                                                    platform::Share) {
  return platform::OpenResult{TEXT_HANDLE, SysError::none, 0};
}

void* RowFormatter::GatherPlatform::allocate(std::size_t size) { return std::malloc(size); }

void RowFormatter::GatherPlatform::release(void* block) { std::free(block); }

RowFormatter::RowFormatter() : runtime_(platform_) {
  // The open allocates the unit's record and buffer and fails for nothing
  // else here. The largest buffer a unit takes: whole rows go straight
  // into it, and out in few writes.
  try {
    conversion::open_output(runtime_, "rows", units::MAX_BLOCK_SIZE);
  } catch (const units::RunFailure&) {
    throw std::bad_alloc();
  }
}

void RowFormatter::compose(std::span<const float> values, std::size_t row_values, std::size_t rows,
                           std::vector<char>& text) {
  platform_.text = &text;
  for (std::size_t row = 0; row < rows; ++row) {
    conversion::write_row(runtime_, values.subspan(row * row_values, row_values));
  }
  // The last lines, still in the unit's buffer.
  units::write_out_buffer(runtime_, units::connected_unit(runtime_, conversion::OUTPUT_UNIT));
  platform_.text = nullptr;
}

}  // namespace grid2asc::batch
