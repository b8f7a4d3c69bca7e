// The objects of --report, one JSON line each: one for every input as it
// finishes, then the run's summary. The manual gives their schema.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grid2asc::batch {

enum class ReportStatus { converted, failed, skipped, same, different, missing, extra };
inline constexpr std::size_t REPORT_STATUS_COUNT = 7;

// The status as the report writes it: "converted", "failed", ...
std::string_view status_name(ReportStatus status);

struct FirstDifference {
  std::int64_t line = 0;  // of our output, from 1
  std::string text = {};  // as the verdict lists it
};

struct FileReport {
  std::optional<std::string> input = {};   // none for a trusted file no input maps to
  std::optional<std::string> output = {};  // the output, or with --compare the trusted file
  bool with_vrt = false;                   // --vrt: the members of the VRT are there
  std::optional<std::string> vrt = {};     // the VRT file; none for an input that has none
  // With --vrt, whether the VRT was written; none when it was not tried (a
  // conversion beside it that failed or was skipped). Not written: why,
  // without the input's name in front.
  std::optional<bool> vrt_written = {};
  std::optional<std::string> vrt_failure = {};
  ReportStatus status = ReportStatus::failed;
  std::int64_t bytes_read = 0;
  std::int64_t bytes_written = 0;
  std::int64_t rows = 0;  // rows converted
  double seconds = 0;
  // A failure: the line reported for it, without the input's name in front.
  std::optional<std::string> failure = {};
  std::optional<FirstDifference> first_difference = {};
};

// {"type":"file","input":...,"status":...,"error":{"number":"F6501","text":...},...}
std::string file_report_line(const FileReport& report);

// An output folder the run could not list, so that the temporaries runs
// that died left there were not looked for.
struct FolderReport {
  std::string folder;
  std::string failure;  // the line reported for it, without the folder's name in front
};

// {"type":"folder","folder":...,"status":"not_listed","error":{"number":null,"text":...}}
std::string folder_report_line(const FolderReport& report);

// {"type":"passed_over","input":...,"of":...,"reason":...}: a file found in
// a tree that is no input (`of` the input whose output or VRT it is).
std::string passed_over_report_line(const std::string& input, const std::optional<std::string>& of,
                                    const std::string& reason);

struct ReportSummary {
  std::array<std::int64_t, REPORT_STATUS_COUNT> counts{};  // by status
  std::int64_t passed_over = 0;                            // files found that are no inputs
  std::int64_t bytes_read = 0;
  std::int64_t bytes_written = 0;
  double seconds = 0;
  std::optional<std::array<std::int64_t, 2>> shard;  // K and N of --shard K/N
  std::int64_t inputs = 0;                           // of this run: of its shard
  std::int64_t all_inputs = 0;                       // of the whole list, all shards
  std::int64_t vrt_written = 0;  // VRTs written, and tried but not written
  std::int64_t vrt_failed = 0;
  std::int64_t folders_not_listed = 0;
  bool interrupted = false;
  int exit_status = 0;

  void add(const FileReport& report);
};

std::string summary_report_line(const ReportSummary& summary);

// The error number in a failure's report line ("F6501" in "run-time error
// F6501: READ(...) - end of file encountered"); none when it has none.
std::optional<std::string> error_number(std::string_view failure);

}  // namespace grid2asc::batch
