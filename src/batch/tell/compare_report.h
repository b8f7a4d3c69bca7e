// --compare: which trusted file each input is compared with, the lines that
// report each file's verdict and the trusted files no input maps to, and the
// summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/run/compare_sink.h"
#include "batch/run/convert_file.h"
#include "batch/plan/output_plan.h"
#include "batch/plan/trusted_files.h"
#include "platform/platform.h"

namespace grid2asc::batch {

struct ComparePlan {
  std::string folder;  // DIR, as given
  // One per job: DIR's file of the job's output name; with -r, in the
  // job's folder of the tree under DIR, as -o mirrors it.
  std::vector<std::string> trusted;
  std::vector<std::string> relative;  // one per job: that file's name relative to DIR
  // One per job: the names in DIR that differ from the trusted file's in
  // letter case alone, shown when the trusted file is missing.
  std::vector<std::vector<std::string>> other_case;
  TrustedListing listing;  // every file in DIR (in its tree, with -r)
  // The files themselves of the inputs and of the trusted files that are
  // there, in order: a listed file that is one of them is no extra file,
  // whatever name it is listed under.
  std::vector<FileIdentity> accounted;
  std::string error;  // a usage error; then nothing is compared
};

// The trusted files in `folder`, and the files found there by listing it
// (its whole tree with `recursive`); two inputs compared with one file are a
// usage error.
ComparePlan plan_comparisons(platform::Platform& system, const std::vector<FileJob>& jobs,
                             const std::string& folder, bool recursive);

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

// After every file's lines: one line for each file in DIR that no input maps
// to, and for each folder there that could not be listed, e.g.
//   extra      trusted/KOLBASCX.94: no input maps to it
//   failed     trusted/old: cannot be listed: Permission denied; extra files in it are not known
// each counted in `tally` (as extra, and as failed). A file named in a
// "missing" line as the trusted file's name in other letter case is no
// extra file.
std::string unmatched_lines(const ComparePlan& plan, const std::vector<FileOutcome>& conversions,
                            const std::vector<CompareOutcome>& comparisons, CompareTally& tally);

// "3 same, 1 different, 0 missing, 0 failed, 0 extra, 1.2 MB (1234567 bytes) compared"
std::string compare_summary(const CompareTally& tally);

}  // namespace grid2asc::batch
