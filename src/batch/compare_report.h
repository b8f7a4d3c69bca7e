// --compare: which trusted file each input is compared with, the lines that
// report each file's verdict, and the summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/compare_sink.h"
#include "batch/convert_file.h"
#include "batch/output_plan.h"

namespace grid2asc::batch {

struct ComparePlan {
  std::vector<std::string> trusted;  // one per job: DIR's file of the job's output name
  std::string error;                 // a usage error; then nothing is compared
};

// The trusted files in `folder`; two inputs compared with one file are a
// usage error.
ComparePlan plan_comparisons(const std::vector<FileJob>& jobs, const std::string& folder);

// One file's lines on standard output: the verdict, and for a different
// file the differences beneath it, e.g.
//   same       grids/KOLBANDE.94: trusted/KOLBASCE.94
//   different  grids/KOLBANDC.94: trusted/KOLBASCC.94, 1 line differs
//     line 9 (row 2, values 7 to 12), value 9: trusted ..., ours ...
//   missing    grids/KOLBANDW.94: no KOLBASCW.94 in trusted
//   failed     grids/broken.94: not converted, nothing compared
std::string compare_lines(const FileJob& job, const std::string& trusted, const std::string& folder,
                          const FileOutcome& conversion, const CompareOutcome& comparison);

struct CompareTally {
  std::size_t same = 0;
  std::size_t different = 0;
  std::size_t missing = 0;
  std::size_t failed = 0;
  std::int64_t bytes_compared = 0;  // of our outputs, set beside a trusted file

  void add(const FileOutcome& conversion, const CompareOutcome& comparison);
  bool all_same() const { return different == 0 && missing == 0 && failed == 0; }
};

// "3 same, 1 different, 0 missing, 0 failed, 1.2 MB (1234567 bytes) compared"
std::string compare_summary(const CompareTally& tally);

}  // namespace grid2asc::batch
