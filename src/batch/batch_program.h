// grid2asc-batch from its command line to its exit status.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::batch {

inline constexpr int EXIT_ALL_CONVERTED = 0;
inline constexpr int EXIT_SOME_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

struct ProgramSetting {
  std::string version;  // for --version
  // Makes a platform of the machine: one for each converting thread.
  std::unique_ptr<platform::Platform> (*make_platform)() = nullptr;
  // Whether the run takes the process's interrupts (Ctrl-C and its kin):
  // the program does; a test running it in-process does not.
  bool watch_interrupts = false;
};

// `words` are the arguments after the program name.
int batch_program(const std::vector<std::string>& words, const ProgramSetting& setting);

}  // namespace grid2asc::batch
