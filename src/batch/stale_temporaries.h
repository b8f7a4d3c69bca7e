// Before a run writes into a folder: the temporaries that earlier runs left
// there. Those of a process that no longer runs on this machine are removed;
// those of a process still running, of another machine, or of an earlier
// version that names no machine, are left and named.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::batch {

struct StaleSweep {
  std::size_t removed = 0;
  std::vector<std::string> notes;  // a line for each temporary left, or that could not be removed
};

// `folders` are the output folders of the run ("" for the current one),
// each swept once.
StaleSweep sweep_stale_temporaries(platform::Platform& system, const std::vector<std::string>& folders);

}  // namespace grid2asc::batch
