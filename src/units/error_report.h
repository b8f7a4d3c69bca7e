// The error report a failure writes to standard error.
#pragma once

namespace grid2asc::units {

struct Runtime;
class RunFailure;

// Writes the report of a failed statement, part by part as it is formed.
void write_failure_report(Runtime& runtime, const RunFailure& failure);

}  // namespace grid2asc::units
