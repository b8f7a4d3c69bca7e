// A whole process: start-up, the program's statements, and the end of the
// process that every run goes through, after a stop or after a failure.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace grid2asc::units {

struct Runtime;

inline constexpr int EXIT_STOPPED = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_NO_ENVIRONMENT = 255;

using ProgramBody = std::function<void(Runtime& runtime)>;

// Runs `body` and returns the process's exit status.
int run_process(platform::Platform& system, ProgramBody body);

}  // namespace grid2asc::units
