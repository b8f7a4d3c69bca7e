#include "batch/run/stale_temporaries.h"

#include <set>

#include "batch/model/path_names.h"
#include "batch/run/temporary_names.h"

namespace grid2asc::batch {

StaleSweep sweep_stale_temporaries(platform::Platform& system, const std::vector<std::string>& folders) {
  StaleSweep sweep;
  const std::string host = host_in_name(system.host_name());
  const std::uint32_t self = system.process_id();
  std::set<std::string> swept;
  for (const std::string& folder : folders) {
    if (!swept.insert(folder).second) continue;
    const std::string to_list = folder.empty() ? "." : folder;
    const platform::FolderListing listing = system.list_folder(to_list.c_str());
    if (listing.error == platform::SysError::not_found) continue;  // not there yet: nothing to sweep
    if (listing.error != platform::SysError::none) {
      sweep.not_listed.push_back({to_list, system.describe(listing.code)});
      continue;
    }
    for (const std::string& name : listing.names) {
      const std::optional<TemporaryOrigin> origin = temporary_origin(name);
      if (!origin) continue;
      const std::string path = join_path(folder, name);
      if (!host.empty() && origin->host == host) {
        if (origin->process == self) continue;
        const platform::ProcessState state = system.process_state(origin->process);
        if (state == platform::ProcessState::gone) {
          const platform::StatusResult removed = system.remove_file(path.c_str());
          if (removed.error == platform::SysError::none) {
            ++sweep.removed;
          } else if (removed.error != platform::SysError::not_found) {
            sweep.unremovable.push_back(path + ": a temporary of a run that died; it could not be removed: " +
                                        system.describe(removed.code));
          }
          continue;
        }
        if (state == platform::ProcessState::running) {
          sweep.left.push_back(path + ": a temporary of process " + std::to_string(origin->process) +
                               ", which still runs; left as it is");
          continue;
        }
      }
      if (origin->host.empty()) {
        sweep.left.push_back(path + ": a temporary of an earlier run that names no machine; left as it is");
      } else {
        sweep.left.push_back(path + ": a temporary of process " + std::to_string(origin->process) + " on " +
                             origin->host + "; left as it is");
      }
    }
  }
  return sweep;
}

}  // namespace grid2asc::batch
