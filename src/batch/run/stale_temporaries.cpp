#include "batch/run/stale_temporaries.h"

#include <set>

#include "batch/model/path_names.h"
#include "batch/run/temporary_names.h"

namespace grid2asc::batch {
namespace {

// Whether the run that made a temporary of this machine still runs. A
// process number names one process at a time, but one after another over
// the machine's life (every container's first process is 1, and Wine gives
// each fresh run the same number): a name carries a time at or after its
// maker's start (platform::Platform::process_start), which this process
// gives the same each time. Of this process's own number, any other time
// was another process's, gone now; of another running process, a time
// before that process started was its predecessor's. A name without a
// time (an earlier version's) is judged by its number alone.
platform::ProcessState maker_state(platform::Platform& system, const TemporaryOrigin& origin,
                                   std::uint32_t self, std::uint64_t self_start) {
  if (origin.process == self) {
    return origin.start == self_start ? platform::ProcessState::running : platform::ProcessState::gone;
  }
  const platform::ProcessState state = system.process_state(origin.process);
  if (state != platform::ProcessState::running || origin.start == 0) return state;
  const std::uint64_t start = system.process_start(origin.process);
  return start > origin.start ? platform::ProcessState::gone : state;
}

// Whether a run holds the temporary open as it writes it: its writer keeps
// others from writing it (temp_file_sink.cpp), which a process of another
// pid namespace (another container with the same host name) does as well,
// though its number means another process here or none.
bool held_by_a_writer(platform::Platform& system, const std::string& path) {
  const platform::OpenResult opened =
      system.open_existing(path.c_str(), platform::Device::none, platform::Access::write, platform::Share::deny_write);
  if (opened.error == platform::SysError::access_denied) return true;
  // Closed before the removal: Windows removes no file open here.
  if (opened.error == platform::SysError::none) system.close(opened.handle);
  return false;
}

}  // namespace

StaleSweep sweep_stale_temporaries(platform::Platform& system, const std::vector<std::string>& folders) {
  StaleSweep sweep;
  const std::string host = host_in_name(system.host_name());
  const std::uint32_t self = system.process_id();
  const std::uint64_t self_start = system.process_start(self);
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
        const platform::ProcessState state = maker_state(system, *origin, self, self_start);
        if (state == platform::ProcessState::running && origin->process == self) continue;  // this run's
        if (state == platform::ProcessState::gone && held_by_a_writer(system, path)) {
          sweep.left.push_back(path + ": a temporary that a run still writes (one whose process this run "
                                      "cannot see); left as it is");
          continue;
        }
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
