// A folder made with every folder above it that is missing, as `mkdir -p`.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::batch {

// What making `folder` takes, found by looking only: the folders missing,
// the outermost first; or why it cannot be made (a file in the way, a
// folder that cannot be looked at), naming it. Nothing is made.
struct FolderPlan {
  std::vector<std::string> missing;
  std::string error;
};
FolderPlan folders_to_make(platform::Platform& system, const std::string& folder);

// Empty when the folder is there afterwards; else why not, naming the
// folder that could not be made or the file that stands in the way.
std::string make_folders(platform::Platform& system, const std::string& folder);

}  // namespace grid2asc::batch
