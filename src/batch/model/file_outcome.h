// What one file's conversion came to, and where the file stands in the run.
#pragma once

#include <cstdint>
#include <string>

namespace grid2asc::batch {

// Where a file of the run stands once the run is over.
enum class FileResult { not_started, converted, failed, skipped, stopped };

// What its conversion came to.
struct FileOutcome {
  bool converted = false;
  std::string failure;  // the line to report when not converted
  std::int64_t bytes_written = 0;
};

}  // namespace grid2asc::batch
