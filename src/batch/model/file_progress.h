// How far one file's conversion has come, written by the thread converting
// it and read by the progress display.
#pragma once

#include <atomic>
#include <cstdint>

namespace grid2asc::batch {

enum class FileState { waiting, converting, done };

struct FileProgress {
  std::atomic<FileState> state{FileState::waiting};
  std::atomic<std::int64_t> input_bytes{0};   // read from the input so far
  std::atomic<std::int64_t> output_bytes{0};  // written to the output so far
  std::atomic<std::int64_t> row_count{-1};    // from the header, once read; -1 before
  std::atomic<std::int64_t> rows_done{0};
};

}  // namespace grid2asc::batch
