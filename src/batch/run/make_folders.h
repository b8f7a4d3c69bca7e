// A folder made with every folder above it that is missing, as `mkdir -p`.
#pragma once

#include <string>

#include "platform/platform.h"

namespace grid2asc::batch {

// Empty when the folder is there afterwards; else why not, naming the
// folder that could not be made or the file that stands in the way.
std::string make_folders(platform::Platform& system, const std::string& folder);

}  // namespace grid2asc::batch
