// The platform of the machine the program runs on.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace grid2asc::platform {

// Made once by main, from the arguments the process was started with.
std::unique_ptr<Platform> make_system_platform(int argc, char** argv);

}  // namespace grid2asc::platform
