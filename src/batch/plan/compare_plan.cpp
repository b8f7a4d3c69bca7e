#include "batch/plan/compare_plan.h"

#include <algorithm>
#include <map>

#include "batch/model/path_names.h"
#include "batch/plan/archive_plan.h"
#include "batch/plan/trusted_files.h"

namespace grid2asc::batch {
namespace {

// The trusted file of a job, relative to DIR: its output's file name, in
// the folder of its input relative to the FILE folder it was found under.
std::string relative_trusted_name(const FileJob& job) {
  std::string name(file_name_of(job.output));
  const std::string tree_folder = job.tree_folder();
  return tree_folder.empty() ? name : tree_folder + "/" + name;
}

}  // namespace

ComparePlan plan_comparisons(platform::Platform& system, const std::vector<FileJob>& jobs,
                             const std::string& folder, bool recursive) {
  ComparePlan plan;
  plan.folder = folder;
  std::map<std::string, std::size_t> taken;  // trusted file -> job
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    std::string relative = relative_trusted_name(jobs[i]);
    std::string trusted = name_in_folder(folder, relative);
    if (const auto [at, added] = taken.emplace(trusted, i); !added) {
      ComparePlan refused;
      refused.error =
          jobs[at->second].input + " and " + jobs[i].input + " would both be compared with " + trusted;
      return refused;
    }
    plan.trusted.push_back(std::move(trusted));
    plan.relative.push_back(std::move(relative));
  }

  plan.listing = list_trusted_files(system, folder, recursive);
  const LetterCaseIndex letter_case(plan.listing.files);
  plan.other_case.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    plan.other_case.push_back(letter_case.others(plan.relative[i]));
    for (const std::string* name : {&jobs[i].input, static_cast<const std::string*>(&plan.trusted[i])}) {
      if (const FileIdentity identity = identity_of(system.file_status(name->c_str())); identity.known()) {
        plan.accounted.push_back(identity);
      }
    }
  }
  std::sort(plan.accounted.begin(), plan.accounted.end());
  return plan;
}

ComparePlan picked_comparisons(const ComparePlan& all, const std::vector<std::size_t>& picked) {
  ComparePlan plan = all;
  plan.trusted = picked_items(all.trusted, picked);
  plan.relative = picked_items(all.relative, picked);
  plan.other_case = picked_items(all.other_case, picked);
  return plan;
}

}  // namespace grid2asc::batch
