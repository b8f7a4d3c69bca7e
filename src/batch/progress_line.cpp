#include "batch/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "conversion/grid_header.h"

namespace grid2asc::batch {
namespace {

constexpr std::size_t NAMES_SHOWN = 3;
constexpr auto RECORD_LENGTH = static_cast<std::int64_t>(conversion::RECORD_LENGTH);

std::string duration_text(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%llds", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lldm%02llds", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lldh%02lldm", whole / 3600, whole / 60 % 60);
  }
  return text;
}

// A file whose size the system does not tell (a pipe) is as long as the
// records its header announces.
std::int64_t input_size(const FileProgress& file, std::int64_t size_found) {
  if (size_found > 0) return size_found;
  const std::int64_t rows = file.row_count.load(std::memory_order_relaxed);
  return rows >= 0 ? (rows + 1) * RECORD_LENGTH : 0;
}

}  // namespace

std::string byte_count_text(std::int64_t bytes) {
  static constexpr const char* UNITS[] = {"kB", "MB", "GB", "TB"};
  if (bytes < 1000) return std::to_string(bytes).append(" B");
  double value = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  // 999.95 and above would show as 1000.0: the next unit's 1.0 instead.
  while (value >= 999.95 && unit + 1 < std::size(UNITS)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, UNITS[unit]);
  return text;
}

std::string progress_line(const ProgressView& view, std::size_t width) {
  const std::vector<FileJob>& jobs = *view.jobs;
  const std::vector<FileProgress>& progress = *view.progress;
  std::size_t done = 0;
  std::int64_t written = 0;
  std::int64_t read = 0;
  std::int64_t total = 0;
  std::string current;
  std::size_t converting = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const FileProgress& file = progress[i];
    const FileState state = file.state.load(std::memory_order_relaxed);
    const std::int64_t size = input_size(file, (*view.input_sizes)[i]);
    total += size;
    written += file.output_bytes.load(std::memory_order_relaxed);
    if (state == FileState::done) {
      ++done;
      read += size;
      continue;
    }
    if (state != FileState::converting) continue;
    read += std::min(size, file.input_bytes.load(std::memory_order_relaxed));
    if (++converting > NAMES_SHOWN) continue;
    current += "  ";
    current += std::filesystem::path(jobs[i].input).filename().string();
    const std::int64_t rows = file.row_count.load(std::memory_order_relaxed);
    if (rows >= 0) {
      current += ' ';
      current += std::to_string(std::min(rows, file.rows_done.load(std::memory_order_relaxed)));
      current += '/';
      current += std::to_string(rows);
      current += " rows";
    }
  }
  if (converting > NAMES_SHOWN) {
    current += "  +";
    current += std::to_string(converting - NAMES_SHOWN);
    current += " more";
  }

  std::string line = std::to_string(done);
  line += '/';
  line += std::to_string(jobs.size());
  line += " files";
  line += current;
  line += "  ";
  line += byte_count_text(written);
  if (view.seconds > 0.2) {
    line += "  ";
    line += byte_count_text(static_cast<std::int64_t>(static_cast<double>(written) / view.seconds));
    line += "/s";
    if (read > 0 && total >= read) {
      const double left = static_cast<double>(total - read) * view.seconds / static_cast<double>(read);
      line += "  ";
      line += duration_text(left);
      line += " left";
    }
  }
  if (line.size() > width) line.resize(width);
  return line;
}

}  // namespace grid2asc::batch
