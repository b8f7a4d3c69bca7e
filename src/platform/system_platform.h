// The platform of the machine the program runs on.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace grid2asc::platform {

// How a program holds the names it hands the platform, where the system
// leaves a choice (Windows, whose names are 16-bit text): in the code page
// grid2asc holds what is typed at its console in, or as UTF-8, which carries
// every name the system can give. On POSIX names are bytes either way.
enum class NameForm { console_code_page, utf8 };

// A platform of its own, from the arguments the process was started with.
std::unique_ptr<Platform> make_system_platform(int argc, char** argv,
                                               NameForm form = NameForm::console_code_page);

// Takes the descriptors between the standard handles and the files' first
// (3 and 4) where the process started without them, with the null device,
// so that every file opened afterwards is given a handle above the standard
// ones at once, not one moved there by two more calls. For a program that
// never uses the printer handle (grid2asc-batch): handle 4 stays no
// printer. Nothing where handles are not numbers given lowest first.
void take_unused_standard_handles();

// The process's platform, for main: made once, in static storage, without
// allocating, so that it is there whatever memory the process can get. The
// arguments are taken when the program asks for them.
Platform& system_platform(int argc, char** argv);

}  // namespace grid2asc::platform
