#include "batch/compare_report.h"

#include <filesystem>
#include <map>

#include "batch/progress_line.h"

namespace grid2asc::batch {
namespace {

namespace fs = std::filesystem;

CompareVerdict verdict_of(const FileOutcome& conversion, const CompareOutcome& comparison) {
  return conversion.converted ? comparison.verdict : CompareVerdict::failed;
}

std::string lines_text(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

ComparePlan plan_comparisons(const std::vector<FileJob>& jobs, const std::string& folder) {
  ComparePlan plan;
  std::map<std::string, std::size_t> taken;  // trusted file -> job
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const std::string trusted = (fs::path(folder) / fs::path(jobs[i].output).filename()).string();
    if (const auto [at, added] = taken.emplace(trusted, i); !added) {
      plan.error =
          jobs[at->second].input + " and " + jobs[i].input + " would both be compared with " + trusted;
      plan.trusted.clear();
      return plan;
    }
    plan.trusted.push_back(trusted);
  }
  return plan;
}

std::string compare_lines(const FileJob& job, const std::string& trusted, const std::string& folder,
                          const FileOutcome& conversion, const CompareOutcome& comparison) {
  switch (verdict_of(conversion, comparison)) {
    case CompareVerdict::same: return "same       " + job.input + ": " + trusted + "\n";
    case CompareVerdict::missing:
      return "missing    " + job.input + ": no " + fs::path(trusted).filename().string() + " in " + folder +
             "\n";
    case CompareVerdict::failed:
      if (!conversion.converted) return "failed     " + job.input + ": not converted, nothing compared\n";
      return "failed     " + job.input + ": " + comparison.failure + "\n";
    case CompareVerdict::different: break;
  }
  const compare::CompareResult& result = comparison.result;
  std::string text = "different  " + job.input + ": " + trusted;
  if (result.differing_lines > 0) {
    text += ", " + lines_text(result.differing_lines, "line differs", "lines differ");
  } else if (result.first_lf_only_line != 0 && result.parting_line == 0) {
    text += ", in its line ends only";
  }
  text += "\n";
  text += comparison.differences;
  return text;
}

void CompareTally::add(const FileOutcome& conversion, const CompareOutcome& comparison) {
  switch (verdict_of(conversion, comparison)) {
    case CompareVerdict::same: ++same; break;
    case CompareVerdict::different: ++different; break;
    case CompareVerdict::missing: ++missing; break;
    case CompareVerdict::failed: ++failed; break;
  }
  if (conversion.converted &&
      (comparison.verdict == CompareVerdict::same || comparison.verdict == CompareVerdict::different)) {
    bytes_compared += comparison.result.our_bytes;
  }
}

std::string compare_summary(const CompareTally& tally) {
  return std::to_string(tally.same) + " same, " + std::to_string(tally.different) + " different, " +
         std::to_string(tally.missing) + " missing, " + std::to_string(tally.failed) + " failed, " +
         byte_count_text(tally.bytes_compared) + " (" + std::to_string(tally.bytes_compared) +
         " bytes) compared";
}

}  // namespace grid2asc::batch
