// --compare: the lines that report each file's verdict and the trusted files no input maps to, and the
// summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/model/compare_outcome.h"
#include "batch/model/compare_plan.h"
#include "batch/model/file_job.h"
#include "batch/model/file_outcome.h"
#include "batch/model/file_record.h"

namespace grid2asc::batch {

// One file's lines on standard output: the verdict, and for a different
// file the differences beneath it, e.g.
//   same       grids/KOLBANDE.94: trusted/KOLBASCE.94
//   different  grids/KOLBANDC.94: trusted/KOLBASCC.94, 1 line differs
//     line 9 (row 2, values 7 to 12), value 9: trusted ..., ours ...
//   missing    grids/KOLBANDW.94: no KOLBASCW.94 in trusted
//   failed     grids/broken.94: not converted, nothing compared
std::string compare_lines(const ComparePlan& plan, std::size_t job_index, const FileJob& job,
                          const FileOutcome& conversion, const CompareOutcome& comparison);

struct CompareTally {
  std::size_t same = 0;
  std::size_t different = 0;
  std::size_t missing = 0;
  std::size_t failed = 0;
  std::size_t extra = 0;            // trusted files no input maps to
  std::int64_t bytes_compared = 0;  // of our outputs, set beside a trusted file

  void add(const FileOutcome& conversion, const CompareOutcome& comparison);
  // Every file the same; with `strict`, and no extra file.
  bool all_same(bool strict) const {
    return different == 0 && missing == 0 && failed == 0 && (!strict || extra == 0);
  }
};

// The files in DIR that no input maps to, each named as DIR's file
// ("trusted/KOLBASCX.94"), and the folders there that could not be listed.
// A file named in a "missing" line as the trusted file's name in other
// letter case is no extra file.
struct UnmatchedFiles {
  std::vector<std::string> extra;
  std::vector<UnlistedFolder> unlisted;  // named as DIR's folders
};

UnmatchedFiles unmatched_files(const ComparePlan& plan, const std::vector<FileOutcome>& conversions,
                               const std::vector<CompareOutcome>& comparisons);

// After every file's lines: one line for each of them, e.g.
//   extra      trusted/KOLBASCX.94: no input maps to it
//   failed     trusted/old: cannot be listed: Permission denied; extra files in it are not known
// each counted in `tally` (as extra, and as failed).
std::string unmatched_lines(const UnmatchedFiles& unmatched, CompareTally& tally);
std::string unmatched_lines(const ComparePlan& plan, const std::vector<FileOutcome>& conversions,
                            const std::vector<CompareOutcome>& comparisons, CompareTally& tally);

// "3 same, 1 different, 0 missing, 0 failed, 0 extra, 1.2 MB (1234567 bytes) compared"
std::string compare_summary(const CompareTally& tally);

// unmatched_files over the whole list, for a run of the jobs `picked`
// (whose records are given in their order): an input of another shard
// counts as one whose trusted file is missing, so that a name of it in
// other letter case is no extra file either.
UnmatchedFiles unmatched_of_whole_list(const ComparePlan& all, const std::vector<std::size_t>& picked,
                                       const std::vector<FileRecord>& records);

}  // namespace grid2asc::batch
