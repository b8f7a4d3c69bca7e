// --compare: the trusted file of each input, found before anything is
// converted, and the files of the folder listed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/model/compare_plan.h"
#include "batch/model/file_job.h"
#include "platform/platform.h"

namespace grid2asc::batch {

// The trusted files in `folder`, and the files found there by listing it
// (its whole tree with `recursive`); two inputs compared with one file are a
// usage error.
ComparePlan plan_comparisons(platform::Platform& system, const std::vector<FileJob>& jobs,
                             const std::string& folder, bool recursive);

// The comparisons of the jobs `picked`; the files in DIR stay those of the
// whole list.
ComparePlan picked_comparisons(const ComparePlan& all, const std::vector<std::size_t>& picked);

}  // namespace grid2asc::batch
