// The text of the progress line: the files being converted with their rows
// done of the rows announced, the bytes written, the rate and the time left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/model/file_record.h"
#include "batch/model/file_job.h"

namespace grid2asc::batch {

struct ProgressView {
  const std::vector<FileJob>* jobs = nullptr;
  const std::vector<FileRecord>* records = nullptr;  // one per job
  double seconds = 0;                                 // since the start
};

// At most `width` characters.
std::string progress_line(const ProgressView& view, std::size_t width);

// "12.3 MB", "512 B": for the progress and the summary.
std::string byte_count_text(std::int64_t bytes);

}  // namespace grid2asc::batch
