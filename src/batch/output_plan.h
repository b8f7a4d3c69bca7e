// Every output name, worked out before anything is converted: where each
// file's output goes, and the command lines that cannot be carried out as
// asked (two inputs writing one output, an output that is an input, a name
// grid2asc could not have derived).
#pragma once

#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/typed_name.h"

namespace grid2asc::batch {

// One file's conversion: its input, its output, and the name typed for it.
struct FileJob {
  std::string input;   // as given on the command line
  std::string output;  // the output file, passed to the system as it stands
  TypedName name;
};

struct OutputPlan {
  std::vector<FileJob> jobs;  // in the order of the command line
  std::string error;          // a usage error; then no job is to run
};

OutputPlan plan_outputs(const BatchOptions& options);

}  // namespace grid2asc::batch
