// The command line's options turned, once, into the run's plan: the lists
// read, every output named and checked over the whole list, the shard
// taken, the trusted files found. Nothing below the plan sees the options.
#pragma once

#include <string>
#include <vector>

#include "batch/model/run_plan.h"
#include "batch/plan/batch_options.h"
#include "platform/platform.h"

namespace grid2asc::batch {

struct PlannedRun {
  RunPlan plan;
  // The usage errors, one line each, each ending with what is not done
  // ("; nothing converted"); then nothing is to run.
  std::vector<std::string> errors;
  // What the run is told besides, going on: the folders of -r under which
  // no file was found.
  std::vector<std::string> notes = {};
};

PlannedRun plan_run(platform::Platform& system, const BatchOptions& options);

}  // namespace grid2asc::batch
