// grid2asc-batch: converts many binary grid files, each exactly as grid2asc
// converts it.
//
// The names on the command line reach the system as they came: on Windows
// the command line is the system's own 16-bit text (never the C runtime's
// argv, whose best fit would turn a character the ANSI code page lacks into
// a look-alike), split by the same rule as grid2asc's, and every name is
// held as UTF-8 from there to the system call.
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_program.h"
#include "platform/system_platform.h"
#include "units/command_line_split.h"

namespace {

using grid2asc::platform::NameForm;

std::unique_ptr<grid2asc::platform::Platform> make_platform() {
  return grid2asc::platform::make_system_platform(0, nullptr, NameForm::utf8);
}

}  // namespace

int main(int argc, char** argv) {
  grid2asc::platform::take_unused_standard_handles();
  std::vector<std::string> words;
  {
    const std::unique_ptr<grid2asc::platform::Platform> system =
        grid2asc::platform::make_system_platform(argc, argv, NameForm::utf8);
    const grid2asc::platform::CommandLine line = system->command_line();
    words = line.is_one_text ? grid2asc::units::split_command_line(line.text) : line.words;
  }
  grid2asc::batch::ProgramSetting setting;
  setting.version = GRID2ASC_VERSION;
  setting.make_platform = make_platform;
  setting.watch_interrupts = true;
  return grid2asc::batch::batch_program(words, setting);
}
