// Every output name, worked out before anything is converted: where each
// file's output goes, and the command lines that cannot be carried out as
// asked (inputs writing one output, an output that is an input, a name
// grid2asc could not have derived). Each name is looked at once, and the
// names compared in sorted maps: the plan of n files takes O(n log n).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/plan/batch_options.h"
#include "batch/model/typed_name.h"
#include "platform/platform.h"

namespace grid2asc::batch {

// One file's conversion: its input, its output, and the name typed for it.
struct FileJob {
  std::string input;   // as given on the command line, or found under a folder with -r
  std::string output;  // the output file, passed to the system as it stands
  TypedName name;
  // Under -r: the input's folder below the FILE folder it was found in
  // ("a/b", '/'-joined); "" otherwise. Outputs under -o, and the trusted
  // files of --compare, keep it.
  std::string tree_folder = {};
  std::int64_t input_size = 0;  // bytes, as the plan found them; 0 when unknown
  // The file fails with this line without being opened (not a regular
  // file, a folder that cannot be listed); empty when it is converted.
  std::string refusal = {};
  bool skip = false;  // --skip-existing, and its output is there
};

struct OutputPlan {
  std::vector<FileJob> jobs;  // in the order of the command line
  // The usage errors, one line each (at most PLAN_ERRORS_SHOWN, then how
  // many more); then no job is to run.
  std::vector<std::string> errors;
};

inline constexpr std::size_t PLAN_ERRORS_SHOWN = 20;

OutputPlan plan_outputs(platform::Platform& system, const BatchOptions& options);

// The name of `folder` in the key of a file in it: the same for every
// spelling of the folder, links and letter case folded where the system
// folds them.
std::string folder_key(platform::Platform& system, const std::string& folder);

}  // namespace grid2asc::batch
