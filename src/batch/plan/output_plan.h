// Every output name, worked out before anything is converted: where each
// file's output goes, the files found in a tree that are no inputs (the
// outputs and VRTs of the others, a name grid2asc turns into itself), an
// input named twice taken once, and the command lines that cannot be
// carried out as asked (inputs writing one output, an output that is an
// input, a name grid2asc could not have derived). Each name is looked at
// once, and the names compared by the hashes of their keys in sorted tables
// (the keys themselves made again only where hashes meet): the plan of n
// files takes O(n log n), and a few bytes a name beside the names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/model/file_job.h"
#include "batch/model/passed_over.h"
#include "batch/model/typed_name.h"
#include "batch/plan/batch_options.h"
#include "platform/platform.h"

namespace grid2asc::batch {

struct OutputPlan {
  std::vector<FileJob> jobs;            // in the order of the command line
  std::vector<PassedOver> passed_over;  // in the order found
  // The inputs named more than once (on the command line, in lists, or a
  // file found again under a folder), each taken once: as first named.
  std::vector<std::string> named_again;
  // The usage errors, one line each (at most PLAN_ERRORS_SHOWN, then how
  // many more); then no job is to run.
  std::vector<std::string> errors;
  // What the run is told besides, the plan going on: the folders of -r
  // under which no file was found.
  std::vector<std::string> notes = {};
};

inline constexpr std::size_t PLAN_ERRORS_SHOWN = 20;

OutputPlan plan_outputs(platform::Platform& system, const BatchOptions& options);

// The VRT file of `job`: its input's name with ".vrt" added, in the folder
// of its output.
std::string vrt_name(const FileJob& job);
// The same for an input and the output it gives.
std::string vrt_name(std::string_view input, std::string_view output);

// The name of `folder` in the key of a file in it: the same for every
// spelling of the folder, links and letter case folded where the system
// folds them.
std::string folder_key(platform::Platform& system, const std::string& folder);

}  // namespace grid2asc::batch
