// Runs the whole program in-process on a test platform.
#pragma once

#include <string>
#include <vector>

#include "conversion/conversion_run.h"
#include "grid_description.h"
#include "grid_writer.h"
#include "support/memory_platform.h"
#include "units/process.h"

namespace grid2asc::testing {

inline int run_grid2asc(MemoryPlatform& system) {
  return units::run_process(system, conversion::conversion_run);
}

// A platform holding the binary grid file `name` and standard input from a
// file (no terminal) that holds `typed`.
inline void prepare_run(MemoryPlatform& system, const std::string& name, const gridgen::GridDescription& grid,
                        const std::string& typed) {
  system.add_file(name, gridgen::make_grid_bytes(grid));
  system.set_stdin(typed);
}

}  // namespace grid2asc::testing
