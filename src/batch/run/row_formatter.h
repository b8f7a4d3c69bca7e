// The lines of rows, composed away from the run: a runtime of its own whose
// output unit is opened as the run opens its ASCII file, on a platform that
// gathers what the unit writes into memory. The rows go through the run's
// own write statement (conversion::write_row), so their lines are the very
// bytes the run writes for them.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/platform.h"
#include "units/runtime.h"

namespace grid2asc::batch {

class RowFormatter {
 public:
  RowFormatter();
  RowFormatter(const RowFormatter&) = delete;
  RowFormatter& operator=(const RowFormatter&) = delete;

  // Appends to `text` the lines of `rows` rows, whose values lie one row
  // after the other in `values`, `row_values` to a row.
  void compose(std::span<const float> values, std::size_t row_values, std::size_t rows,
               std::vector<char>& text);

 private:
  // Takes the unit's writes into the text being composed; the rest of a
  // platform the open needs answers as for a new file, and nothing else is
  // ever asked of it.
  class GatherPlatform final : public platform::Platform {
   public:
    std::vector<char>* text = nullptr;

    platform::IoResult read(platform::Handle, unsigned char*, std::size_t) override;
    platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override;
    platform::SeekResult seek(platform::Handle, std::int64_t, platform::Whence) override;
    bool is_terminal(platform::Handle) override { return false; }
    platform::OpenResult open_existing(const char*, platform::Device, platform::Access,
                                       platform::Share) override;
    platform::OpenResult create_exclusive(const char*, platform::Access, platform::Share) override;
    bool file_exists(const char*) override { return false; }
    platform::StatusResult close(platform::Handle) override { return {}; }
    platform::StatusResult remove_file(const char*) override { return {}; }
    void* allocate(std::size_t size) override;
    void release(void* block) override;
    platform::CommandLine command_line() override { return {}; }
    std::vector<std::string> environment() override { return {}; }
    std::uint32_t process_id() override { return 0; }
    std::string describe(int) override { return {}; }
  };

  GatherPlatform platform_;
  units::Runtime runtime_;
};

}  // namespace grid2asc::batch
