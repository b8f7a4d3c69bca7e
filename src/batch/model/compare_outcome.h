// --compare: what one output set beside its trusted file came to.
#pragma once

#include <cstdint>
#include <string>

#include "compare/stream_comparer.h"

namespace grid2asc::batch {

enum class CompareVerdict { same, different, missing, failed };

struct CompareOutcome {
  CompareVerdict verdict = CompareVerdict::failed;
  compare::CompareResult result;           // same and different: how the files compare
  std::string differences;                 // different: the lines listing them
  std::int64_t first_difference_line = 0;  // different: the line of the first one listed, 0 when none
  std::string failure;                     // failed: why the trusted file could not be compared
};

}  // namespace grid2asc::batch
