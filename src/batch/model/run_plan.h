// A run as planned, made once from the command line before anything is
// made or converted: every file's job and output, and what the run is to do
// with them. Nothing below the plan sees the command line's options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/model/compare_plan.h"
#include "batch/model/file_job.h"
#include "batch/model/passed_over.h"
#include "batch/model/placement_rules.h"
#include "batch/model/shard.h"

namespace grid2asc::batch {

struct RunPlan {
  std::vector<FileJob> jobs;       // this run's, its shard's with --shard, in the list's order
  std::vector<std::size_t> picked;  // where each job stands in the whole list
  std::size_t all_inputs = 0;       // the whole list's count
  std::optional<Shard> shard;
  // The files found in trees that are no inputs, this run's share of them.
  std::vector<PassedOver> passed_over;
  // The inputs named more than once, each converted once.
  std::vector<std::string> named_again;

  // The outputs.
  bool converts = true;            // the ASCII files are written (not with --vrt alone, nor --compare)
  PlacementRules placement;
  std::optional<std::string> output_folder;  // -o DIR, made before the run when missing
  std::vector<std::string> vrts;             // --vrt: each job's VRT file
  std::string current_folder;                // absolute, for the VRTs' names of their grids

  // --compare: the whole list's plan, and this run's part of it (one
  // trusted file per job).
  std::optional<ComparePlan> compare;
  ComparePlan shard_compare;
  std::int64_t max_differences = 0;
  bool strict = false;

  std::optional<std::string> report_file;  // --report FILE
  unsigned threads = 1;                    // at least 1
  bool quiet = false;                      // -q: no progress, no summary

  bool writes_vrts() const { return !vrts.empty(); }
  bool compares() const { return compare.has_value(); }
};

}  // namespace grid2asc::batch
