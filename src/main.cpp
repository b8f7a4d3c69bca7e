// grid2asc: converts a binary grid file into its ASCII grid file.
//
// Nothing here allocates: the platform lives in static storage, and the
// process's first allocations are made inside run_process, where a process
// short of memory ends with its report (R6009 or F6700), never an abort.
#include "conversion/conversion_run.h"
#include "platform/system_platform.h"
#include "units/process.h"

int main(int argc, char** argv) {
  return grid2asc::units::run_process(grid2asc::platform::system_platform(argc, argv),
                                      grid2asc::conversion::conversion_run);
}
