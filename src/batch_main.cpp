// grid2asc-batch: converts many binary grid files, each exactly as grid2asc
// converts it.
#include <string>
#include <vector>

#include "batch/batch_program.h"
#include "platform/system_platform.h"

namespace {

std::unique_ptr<grid2asc::platform::Platform> make_platform() {
  return grid2asc::platform::make_system_platform(0, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  grid2asc::batch::ProgramSetting setting;
  setting.version = GRID2ASC_VERSION;
  setting.make_platform = make_platform;
  setting.watch_interrupts = true;
  return grid2asc::batch::batch_program(words, setting);
}
