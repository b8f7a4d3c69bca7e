#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/host_system.h"

namespace grid2asc::platform {

int error_terminal_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace grid2asc::platform
