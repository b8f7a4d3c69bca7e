#include "batch/plan/output_plan.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "batch/plan/input_files.h"
#include "batch/model/path_names.h"
#include "platform/host_system.h"

namespace grid2asc::batch {
namespace {

using platform::FileKind;

std::string folded(std::string text) {
  if (platform::file_names_fold_case()) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

// A folder's name with "." parts and repeated separators dropped, for
// folders that are not there (yet): "./out//a" and "out/a" are one.
std::string tidy_folder(std::string_view folder) {
  std::string tidy;
  std::size_t at = 0;
  while (at < folder.size()) {
    std::size_t end = at;
    while (end < folder.size() && !is_path_separator(folder[end])) ++end;
    const std::string_view part = folder.substr(at, end - at);
    if (part.empty() && at == 0) tidy += '/';
    if (!part.empty() && part != ".") {
      if (!tidy.empty() && tidy.back() != '/') tidy += '/';
      tidy += part;
    }
    at = end + 1;
  }
  return tidy;
}

std::string identity_key(const platform::FileStatus& status) {
  return std::to_string(status.volume) + ":" + std::to_string(status.file_id);
}

bool has_identity(const platform::FileStatus& status) {
  return status.kind != FileKind::missing && (status.volume != 0 || status.file_id != 0);
}

// The key of each name, its folder looked at once for all the files in it.
class NameKeys {
 public:
  explicit NameKeys(platform::Platform& system) : system_(system) {}

  std::string folder(const std::string& folder_name) {
    const auto [at, added] = folders_.try_emplace(folder_name);
    if (added) {
      const std::string to_open = folder_name.empty() ? "." : folder_name;
      const platform::FileStatus status = system_.file_status(to_open.c_str());
      // Appended: GCC 12's optimised build takes a literal before a string
      // for overlapping copies (-Wrestrict).
      at->second = has_identity(status) ? '@' : '~';
      at->second += has_identity(status) ? identity_key(status) : folded(tidy_folder(to_open));
    }
    return at->second;
  }

  std::string name(const std::string& path) {
    return folder(std::string(folder_of(path))) + "/" + folded(std::string(file_name_of(path)));
  }

 private:
  platform::Platform& system_;
  std::unordered_map<std::string, std::string> folders_;
};

// The output of `job`'s input, or a usage error in `error`.
std::string output_of(const BatchOptions& options, const FileJob& job, std::string& error) {
  const TypedName& name = job.name;
  if (options.output_file) return *options.output_file;
  std::string file_name;
  if (options.suffix) {
    file_name = std::string(file_name_of(job.input)) + *options.suffix;
  } else if (!name.unnamed.empty()) {
    error = job.input + ": " + name.unnamed + "; give --suffix EXT or --output FILE to name its output";
    return {};
  } else {
    file_name = name.output_file_name;
  }
  if (!options.output_dir) return join_path(folder_of(job.input), file_name);
  return join_path(join_path(*options.output_dir, job.tree_folder), file_name);
}

class ErrorList {
 public:
  explicit ErrorList(std::vector<std::string>& lines) : lines_(lines) {}
  ~ErrorList() {
    if (more_ > 0) lines_.push_back("... and " + std::to_string(more_) + " more");
  }
  ErrorList(const ErrorList&) = delete;
  ErrorList& operator=(const ErrorList&) = delete;

  void add(std::string line) {
    if (lines_.size() < PLAN_ERRORS_SHOWN) {
      lines_.push_back(std::move(line));
    } else {
      ++more_;
    }
  }
  bool any() const { return !lines_.empty(); }

 private:
  std::vector<std::string>& lines_;
  std::size_t more_ = 0;
};

std::string names_text(const std::vector<FileJob>& jobs, const std::vector<std::size_t>& which) {
  std::string text;
  for (std::size_t k = 0; k < which.size(); ++k) {
    if (k > 0) text += k + 1 == which.size() ? " and " : ", ";
    text += jobs[which[k]].input;
  }
  return text;
}

}  // namespace

std::string folder_key(platform::Platform& system, const std::string& folder) {
  return NameKeys(system).folder(folder);
}

OutputPlan plan_outputs(platform::Platform& system, const BatchOptions& options) {
  OutputPlan plan;
  std::vector<std::string> errors;
  {
    ErrorList listed(errors);
    InputSelection selection{options.recursive, options.includes, {}};
    if (options.output_dir) selection.excluded_folders.push_back(*options.output_dir);
    if (options.compare_dir) selection.excluded_folders.push_back(*options.compare_dir);
    std::vector<InputFile> inputs = find_input_files(system, options.files, selection);
    plan.jobs.reserve(inputs.size());
    std::vector<platform::FileStatus> statuses;  // one per job
    statuses.reserve(inputs.size());
    for (InputFile& input : inputs) {
      FileJob job;
      job.input = std::move(input.path);
      job.tree_folder = std::move(input.tree_folder);
      job.input_size = input.status.kind == FileKind::regular ? input.status.size : 0;
      job.refusal = std::move(input.refusal);
      if (job.refusal.empty()) {
        const std::string_view file_name = file_name_of(job.input);
        if (file_name.empty() || file_name == "." || file_name == "..") {
          listed.add(job.input + ": not the name of a file");
          continue;
        }
        job.name = type_name(file_name, system);
        if (!job.name.refusal.empty()) {
          listed.add(job.input + ": grid2asc cannot convert a file of this name: " + job.name.refusal);
          continue;
        }
        std::string error;
        job.output = output_of(options, job, error);
        if (!error.empty()) {
          listed.add(std::move(error));
          continue;
        }
      }
      plan.jobs.push_back(std::move(job));
      statuses.push_back(input.status);
    }
    if (!listed.any()) {
      // Inputs by their names and by the files themselves; outputs by name.
      NameKeys keys(system);
      std::map<std::string, std::size_t> input_names;
      std::map<std::string, std::size_t> input_files;
      for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        const FileJob& job = plan.jobs[i];
        if (!job.refusal.empty()) continue;
        input_names.emplace(keys.name(job.input), i);
        if (has_identity(statuses[i])) input_files.emplace(identity_key(statuses[i]), i);
      }
      std::map<std::string, std::vector<std::size_t>> writers;
      for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        if (plan.jobs[i].refusal.empty()) writers[keys.name(plan.jobs[i].output)].push_back(i);
      }
      // Every set of inputs writing one output, in the order of their first.
      std::vector<const std::vector<std::size_t>*> shared;
      for (const auto& [key, which] : writers) {
        if (which.size() > 1) shared.push_back(&which);
      }
      std::sort(shared.begin(), shared.end(),
                [](const auto* a, const auto* b) { return a->front() < b->front(); });
      for (const std::vector<std::size_t>* which : shared) {
        listed.add(names_text(plan.jobs, *which) + " would all write " + plan.jobs[which->front()].output);
      }
      for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        FileJob& job = plan.jobs[i];
        if (!job.refusal.empty()) continue;
        if (const auto at = input_names.find(keys.name(job.output)); at != input_names.end()) {
          listed.add("the output of " + job.input + " would be the input " + plan.jobs[at->second].input);
          continue;
        }
        // An output already there may be an input under another name: a
        // link, or letter case the file system folds.
        const platform::FileStatus output = system.file_status(job.output.c_str());
        if (output.kind == FileKind::missing) continue;
        if (has_identity(output)) {
          if (const auto at = input_files.find(identity_key(output)); at != input_files.end()) {
            listed.add("the output of " + job.input + ", " + job.output + ", is the input " +
                       plan.jobs[at->second].input);
            continue;
          }
        }
        job.skip = options.skip_existing;
      }
    }
  }
  plan.errors = std::move(errors);
  if (!plan.errors.empty()) plan.jobs.clear();
  return plan;
}

}  // namespace grid2asc::batch
