// The conversion run: a binary grid file into its ASCII grid file.
#pragma once

namespace grid2asc::units {
struct Runtime;
}

namespace grid2asc::conversion {

// The run, from the prompt to the stop statement.
void conversion_run(units::Runtime& runtime);

}  // namespace grid2asc::conversion
