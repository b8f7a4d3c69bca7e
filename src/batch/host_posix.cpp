#include <sys/ioctl.h>
#include <unistd.h>

#include "batch/host_system.h"

namespace grid2asc::batch {

bool file_names_fold_case() { return false; }

int error_terminal_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace grid2asc::batch
