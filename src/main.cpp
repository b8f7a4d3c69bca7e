// grid2asc: converts a binary grid file into its ASCII grid file.
#include "conversion/conversion_run.h"
#include "platform/system_platform.h"
#include "units/process.h"

int main(int argc, char** argv) {
  const auto system = grid2asc::platform::make_system_platform(argc, argv);
  return grid2asc::units::run_process(*system, grid2asc::conversion::conversion_run);
}
