// The countdown that every table of faults in the test platforms keeps: each
// call counts for every matching fault not yet due, and the earliest-added
// fault that is due fires, taken out of the table unless it is persistent.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace grid2asc::testing {

// The fault of `faults` that fires for a call that `matches` tells, if any.
template <typename FaultKind, typename Matches>
std::optional<FaultKind> take_due_fault(std::vector<FaultKind>& faults, Matches matches) {
  std::optional<std::size_t> due;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    FaultKind& fault = faults[i];
    if (!matches(static_cast<const FaultKind&>(fault))) continue;
    if (fault.skip > 0) {
      --fault.skip;
    } else if (!due) {
      due = i;
    }
  }
  if (!due) return std::nullopt;
  FaultKind fired = faults[*due];
  if (!fired.persistent) faults.erase(faults.begin() + static_cast<std::ptrdiff_t>(*due));
  return fired;
}

}  // namespace grid2asc::testing
