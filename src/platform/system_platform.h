// The platform of the machine the program runs on.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace grid2asc::platform {

// A platform of its own, from the arguments the process was started with.
std::unique_ptr<Platform> make_system_platform(int argc, char** argv);

// The process's platform, for main: made once, in static storage, without
// allocating, so that it is there whatever memory the process can get. The
// arguments are taken when the program asks for them.
Platform& system_platform(int argc, char** argv);

}  // namespace grid2asc::platform
