// A failed conversion's report on one line: the input's name, then the
// report grid2asc gives (error number, statement, file name, cause), with the
// run's own names of the input and the output replaced by the real files.
#pragma once

#include <string>
#include <string_view>

#include "batch/model/file_job.h"
#include "batch/model/typed_name.h"

namespace grid2asc::batch {

// `report` is what the run wrote to standard error, CR LF lines and all.
// `name` is the name typed for the job's input.
std::string failure_line(const FileJob& job, const TypedName& name, std::string_view report);

}  // namespace grid2asc::batch
