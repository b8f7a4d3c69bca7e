#include "batch/tell/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "batch/model/path_names.h"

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

// A name in at most `room` characters: its middle given up for "...", so
// that its beginning and its end, where grids differ, both show.
std::string shortened(std::string_view name, std::size_t room) {
  if (name.size() <= room) return std::string(name);
  constexpr std::string_view ELLIPSIS = "...";
  if (room <= ELLIPSIS.size()) return std::string(name.substr(0, room));
  const std::size_t kept = room - ELLIPSIS.size();
  const std::size_t tail = kept / 2;
  std::string text(name.substr(0, kept - tail));
  text += ELLIPSIS;
  text += name.substr(name.size() - tail);
  return text;
}

namespace {

// What the line is made of, gathered from the records in one pass.
struct RunState {
  std::size_t done = 0;
  std::int64_t written = 0;
  std::int64_t read = 0;   // of the inputs, a finished file's whole size
  std::int64_t total = 0;  // the inputs' sizes
  struct Shown {
    std::string_view name;
    std::string rows;  // " 4/9 rows", or empty before the header is read
  };
  std::vector<Shown> shown;  // the first files converting
  std::size_t converting = 0;
};

// " 4/9 rows", or empty before the header is read.
std::string rows_text(const FileProgress& file) {
  const std::int64_t rows = file.row_count.load(std::memory_order_relaxed);
  if (rows < 0) return {};
  // Appended piece by piece: GCC 12's optimised build takes a literal
  // before a string for overlapping copies (-Wrestrict).
  std::string text = " ";
  text += std::to_string(std::min(rows, file.rows_done.load(std::memory_order_relaxed)));
  text += '/';
  text += std::to_string(rows);
  text += " rows";
  return text;
}

RunState run_state(const ProgressView& view) {
  const std::vector<FileJob>& jobs = *view.jobs;
  const std::vector<FileRecord>& records = *view.records;
  RunState run;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const FileProgress& file = records[i].progress;
    const FileState state = file.state.load(std::memory_order_relaxed);
    const std::int64_t size = input_size(file, jobs[i].input_size);
    run.total += size;
    run.written += file.output_bytes.load(std::memory_order_relaxed);
    if (state == FileState::done) {
      ++run.done;
      run.read += size;
      continue;
    }
    if (state != FileState::converting) continue;
    run.read += std::min(size, file.input_bytes.load(std::memory_order_relaxed));
    if (++run.converting > NAMES_SHOWN) continue;
    run.shown.push_back(RunState::Shown{file_name_of(jobs[i].input), rows_text(file)});
  }
  return run;
}

// The bytes written, and the rate and the time left when they fit beside
// `head` in `width`.
std::string totals_tail(const RunState& run, double seconds, std::size_t head_size, std::size_t width) {
  std::string tail = "  " + byte_count_text(run.written);
  std::string rate;
  std::string left;
  if (seconds > 0.2) {
    rate = "  " + byte_count_text(static_cast<std::int64_t>(static_cast<double>(run.written) / seconds)) + "/s";
    if (run.read > 0 && run.total >= run.read) {
      const double seconds_left = static_cast<double>(run.total - run.read) * seconds / static_cast<double>(run.read);
      left = "  " + duration_text(seconds_left) + " left";
    }
  }
  if (head_size + tail.size() + rate.size() + left.size() <= width) {
    tail += rate + left;
  } else if (head_size + tail.size() + rate.size() <= width) {
    tail += rate;
  }
  return tail;
}

// As many names as fit in `room`, each at least a few characters of its
// own, and how many more are converting.
std::string names_text(const RunState& run, std::size_t room) {
  constexpr std::size_t SHORTEST_NAME = 8;
  const std::vector<RunState::Shown>& shown = run.shown;
  std::string names;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const std::size_t after = run.converting - k - 1;  // files not named if this is the last
    const std::string more = after > 0 ? "  +" + std::to_string(after) + " more" : "";
    const std::size_t fixed = names.size() + 2 + shown[k].rows.size() + more.size();
    const std::size_t name_room = room > fixed ? room - fixed : 0;
    if (name_room < std::min(SHORTEST_NAME, shown[k].name.size())) {
      const std::string rest = "  +" + std::to_string(run.converting - k) + " more";
      if (names.size() + rest.size() <= room) names += rest;
      break;
    }
    // Names after this one share what is left: this one takes no more than
    // its share of it.
    const std::size_t share =
        k + 1 < shown.size() ? std::max(SHORTEST_NAME, name_room / (shown.size() - k)) : name_room;
    names += "  ";
    names += shortened(shown[k].name, std::min(name_room, share));
    names += shown[k].rows;
    if (k + 1 == shown.size() && run.converting > shown.size()) {
      names += "  +" + std::to_string(run.converting - shown.size()) + " more";
    }
  }
  return names;
}

}  // namespace

std::string progress_line(const ProgressView& view, std::size_t width) {
  const RunState run = run_state(view);
  // The totals first: they always fit, the names get the room left.
  const std::string head = std::to_string(run.done) + "/" + std::to_string(view.jobs->size()) + " files";
  const std::string tail = totals_tail(run, view.seconds, head.size(), width);
  if (head.size() + tail.size() > width) return (head + tail).substr(0, width);
  return head + names_text(run, width - head.size() - tail.size()) + tail;
}

}  // namespace grid2asc::batch
