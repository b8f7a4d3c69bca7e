#include "batch/run/make_folders.h"

#include "batch/model/path_names.h"

namespace grid2asc::batch {

std::string make_folders(platform::Platform& system, const std::string& folder) {
  if (folder.empty()) return {};
  const platform::FileStatus status = system.file_status(folder.c_str());
  if (status.kind == platform::FileKind::directory) return {};
  if (status.kind != platform::FileKind::missing) return folder + ": is a file, not a folder";
  if (status.error != platform::SysError::not_found) {
    return folder + ": the folder cannot be looked at: " + system.describe(status.code);
  }
  const std::string_view parent = folder_of(folder);
  if (!parent.empty() && parent != folder) {
    if (std::string failed = make_folders(system, std::string(parent)); !failed.empty()) return failed;
  }
  const platform::StatusResult made = system.make_folder(folder.c_str());
  if (made.error == platform::SysError::none) return {};
  // Made meanwhile by another run: as good.
  if (made.error == platform::SysError::already_exists &&
      system.file_status(folder.c_str()).kind == platform::FileKind::directory) {
    return {};
  }
  return folder + ": the folder cannot be made: " + system.describe(made.code);
}

}  // namespace grid2asc::batch
