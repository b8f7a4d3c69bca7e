// What lists, shards and VRT files add to a run's plan: the names of the
// lists added to the command line's, the VRT file of each input and the
// command lines they make impossible, and the inputs of this run's shard.
// Every check is made over the whole list, before it is split, so that a
// shard refuses what the whole run would refuse.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/plan/batch_options.h"
#include "batch/plan/output_plan.h"
#include "platform/platform.h"

namespace grid2asc::batch {

// Reads every list of --files-from and adds its names to `options.files`;
// the error names the list that could not be read.
std::string add_listed_files(platform::Platform& system, BatchOptions& options);

struct ArchivePlan {
  // The whole list's jobs; with --vrt alone and --skip-existing, a job is
  // skipped when its VRT file is there.
  std::vector<FileJob> jobs;
  std::vector<std::string> vrts;    // with --vrt, one for each job
  std::vector<std::size_t> picked;  // the jobs of this run's shard, in the list's order
  // The files passed over that this run's shard reports: each goes with
  // the input whose output or VRT it is, the others are dealt by the same
  // split among themselves, so that every one is reported by one shard.
  std::vector<std::size_t> picked_passed_over;
  std::string error;  // a usage error; then nothing is to run
};

// `whole` is the whole list, every output named and checked, taken into the
// plan's jobs; `passed_over` the files its folders hold besides.
ArchivePlan plan_archive(platform::Platform& system, const BatchOptions& options, std::vector<FileJob> whole,
                         const std::vector<PassedOver>& passed_over = {});

// The items of `all` that `picked` names, in its order.
template <class T>
std::vector<T> picked_items(const std::vector<T>& all, const std::vector<std::size_t>& picked) {
  std::vector<T> items;
  if (all.empty()) return items;
  items.reserve(picked.size());
  for (const std::size_t i : picked) items.push_back(all[i]);
  return items;
}

}  // namespace grid2asc::batch
