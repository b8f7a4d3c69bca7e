// Before a run writes into a folder: the temporaries that earlier runs left
// there. Those of a process that no longer runs on this machine are removed
// (a process of the same number now is another when it started at another
// time: temporary_names.h); those of a process still running, one that a
// run still holds open for writing, those of another machine, or of an
// earlier version that names no machine, are left and named.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::batch {

struct StaleSweep {
  std::size_t removed = 0;
  // A line for each temporary left as it is (of a run still going, of
  // another machine, of an earlier version), and for each of a run that
  // died that could not be removed.
  std::vector<std::string> left;
  std::vector<std::string> unremovable;
  // The folders that are there but could not be listed: a temporary a run
  // that died left in one is not found.
  struct NotListed {
    std::string folder;
    std::string why;  // in the system's words
  };
  std::vector<NotListed> not_listed;
};

// `folders` are the output folders of the run ("" for the current one),
// each swept once.
StaleSweep sweep_stale_temporaries(platform::Platform& system, const std::vector<std::string>& folders);

}  // namespace grid2asc::batch
