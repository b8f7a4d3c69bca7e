#include "batch/tell/compare_report.h"

#include <algorithm>

#include "batch/model/path_names.h"
#include "batch/tell/progress_line.h"

namespace grid2asc::batch {
namespace {

CompareVerdict verdict_of(const FileOutcome& conversion, const CompareOutcome& comparison) {
  return conversion.converted ? comparison.verdict : CompareVerdict::failed;
}

std::string lines_text(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// "trusted" for "KOLBASCE.94", "trusted/a/b" for "a/b/KOLBASCE.94".
std::string folder_of(const ComparePlan& plan, const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return name_in_folder(plan.folder, slash == std::string::npos ? std::string() : relative.substr(0, slash));
}

std::string file_name_of(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

}  // namespace

std::string compare_lines(const ComparePlan& plan, std::size_t job_index, const FileJob& job,
                          const FileOutcome& conversion, const CompareOutcome& comparison) {
  const std::string& trusted = plan.trusted[job_index];
  switch (verdict_of(conversion, comparison)) {
    case CompareVerdict::same: return "same       " + job.input + ": " + trusted + "\n";
    case CompareVerdict::missing: {
      const std::string& relative = plan.relative[job_index];
      std::string text =
          "missing    " + job.input + ": no " + file_name_of(relative) + " in " + folder_of(plan, relative);
      const std::vector<std::string>& others = plan.other_case[job_index];
      for (std::size_t i = 0; i < others.size(); ++i) {
        text += i == 0 ? "; there is " : i + 1 == others.size() ? " and " : ", ";
        text += name_in_folder(plan.folder, others[i]);
      }
      if (!others.empty()) text += ", the name in other letter case";
      return text + "\n";
    }
    case CompareVerdict::failed:
      if (!conversion.converted) return "failed     " + job.input + ": not converted, nothing compared\n";
      return "failed     " + job.input + ": " + comparison.failure + "\n";
    case CompareVerdict::different: break;
  }
  const compare::CompareResult& result = comparison.result;
  std::string text = "different  " + job.input + ": " + trusted;
  if (result.differing_lines > 0) {
    text += ", " + lines_text(result.differing_lines, "line differs", "lines differ");
  }
  if (result.lines_missing > 0) {
    text += ", " + lines_text(result.lines_missing, "line missing from it", "lines missing from it");
  }
  if (result.lines_beyond > 0) {
    text += ", " + lines_text(result.lines_beyond, "line more in it", "lines more in it");
  }
  if (result.differing_lines == 0 && result.lines_missing == 0 && result.lines_beyond == 0 &&
      result.first_lf_only_line != 0 && result.parting_line == 0) {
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

UnmatchedFiles unmatched_files(const ComparePlan& plan, const std::vector<FileOutcome>& conversions,
                               const std::vector<CompareOutcome>& comparisons) {
  std::vector<std::string> expected = plan.relative;
  for (std::size_t i = 0; i < plan.relative.size(); ++i) {
    if (verdict_of(conversions[i], comparisons[i]) != CompareVerdict::missing) continue;
    expected.insert(expected.end(), plan.other_case[i].begin(), plan.other_case[i].end());
  }
  std::sort(expected.begin(), expected.end());

  UnmatchedFiles unmatched;
  for (const ListedFile& file : plan.listing.files) {
    if (std::binary_search(expected.begin(), expected.end(), file.name)) continue;
    if (file.identity.known() &&
        std::binary_search(plan.accounted.begin(), plan.accounted.end(), file.identity)) {
      continue;
    }
    unmatched.extra.push_back(name_in_folder(plan.folder, file.name));
  }
  for (const UnlistedFolder& folder : plan.listing.unlisted) {
    unmatched.unlisted.push_back(UnlistedFolder{name_in_folder(plan.folder, folder.name), folder.reason});
  }
  return unmatched;
}

std::string unmatched_lines(const UnmatchedFiles& unmatched, CompareTally& tally) {
  std::string text;
  for (const std::string& name : unmatched.extra) {
    text += "extra      " + name + ": no input maps to it\n";
    ++tally.extra;
  }
  for (const UnlistedFolder& folder : unmatched.unlisted) {
    text += "failed     " + folder.name + ": cannot be listed: " + folder.reason +
            "; extra files in it are not known\n";
    ++tally.failed;
  }
  return text;
}

std::string unmatched_lines(const ComparePlan& plan, const std::vector<FileOutcome>& conversions,
                            const std::vector<CompareOutcome>& comparisons, CompareTally& tally) {
  return unmatched_lines(unmatched_files(plan, conversions, comparisons), tally);
}

std::string compare_summary(const CompareTally& tally) {
  return std::to_string(tally.same) + " same, " + std::to_string(tally.different) + " different, " +
         std::to_string(tally.missing) + " missing, " + std::to_string(tally.failed) + " failed, " +
         std::to_string(tally.extra) + " extra, " + byte_count_text(tally.bytes_compared) + " (" +
         std::to_string(tally.bytes_compared) + " bytes) compared";
}

UnmatchedFiles unmatched_of_whole_list(const ComparePlan& all, const std::vector<std::size_t>& picked,
                                       const std::vector<FileRecord>& records) {
  std::vector<FileOutcome> all_conversions(all.trusted.size(), FileOutcome{true, {}, 0});
  std::vector<CompareOutcome> all_comparisons(all.trusted.size());
  for (CompareOutcome& comparison : all_comparisons) comparison.verdict = CompareVerdict::missing;
  for (std::size_t k = 0; k < picked.size(); ++k) {
    all_conversions[picked[k]] = records[k].outcome;
    all_comparisons[picked[k]] = records[k].comparison();
  }
  return unmatched_files(all, all_conversions, all_comparisons);
}

}  // namespace grid2asc::batch
