#include "batch/run/make_folders.h"

#include <algorithm>

#include "batch/model/path_names.h"

namespace grid2asc::batch {

FolderPlan folders_to_make(platform::Platform& system, const std::string& folder) {
  FolderPlan plan;
  std::string at = folder;
  while (!at.empty()) {
    const platform::FileStatus status = system.file_status(at.c_str());
    if (status.kind == platform::FileKind::directory) break;
    if (status.kind != platform::FileKind::missing) {
      plan.error = at + ": is a file, not a folder";
      break;
    }
    if (status.error != platform::SysError::not_found) {
      plan.error = at + ": the folder cannot be looked at: " + system.describe(status.code);
      break;
    }
    plan.missing.push_back(at);
    const std::string_view parent = folder_of(at);
    if (parent == at) break;
    at = std::string(parent);
  }
  if (!plan.error.empty()) plan.missing.clear();
  // Found from the deepest up; made from the top down.
  std::reverse(plan.missing.begin(), plan.missing.end());
  return plan;
}

std::string make_folders(platform::Platform& system, const std::string& folder) {
  const FolderPlan plan = folders_to_make(system, folder);
  if (!plan.error.empty()) return plan.error;
  for (const std::string& missing : plan.missing) {
    const platform::StatusResult made = system.make_folder(missing.c_str());
    if (made.error == platform::SysError::none) continue;
    // Made meanwhile by another run: as good.
    if (made.error == platform::SysError::already_exists &&
        system.file_status(missing.c_str()).kind == platform::FileKind::directory) {
      continue;
    }
    return missing + ": the folder cannot be made: " + system.describe(made.code);
  }
  return {};
}

}  // namespace grid2asc::batch
