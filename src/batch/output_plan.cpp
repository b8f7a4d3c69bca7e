#include "batch/output_plan.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "batch/host_system.h"

namespace grid2asc::batch {
namespace {

namespace fs = std::filesystem;

// A file's name for comparing: absolute, with the links of its folders
// resolved and, where the system folds letter case, in lower case.
std::string path_key(const std::string& name) {
  std::error_code failed;
  fs::path path = fs::absolute(fs::path(name), failed);
  if (failed) path = fs::path(name);
  fs::path resolved = fs::weakly_canonical(path, failed);
  if (failed) resolved = path.lexically_normal();
  std::string key = resolved.generic_string();
  if (file_names_fold_case()) {
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code failed;
  return fs::equivalent(fs::path(a), fs::path(b), failed) && !failed;
}

// The output of `input`, or a usage error in `error`.
std::string output_of(const BatchOptions& options, const std::string& input, const TypedName& name,
                      std::string& error) {
  if (options.output_file) return *options.output_file;
  const fs::path input_path(input);
  std::string file_name;
  if (options.suffix) {
    file_name = input_path.filename().string() + *options.suffix;
  } else if (!name.unnamed.empty()) {
    error = input + ": " + name.unnamed + "; give --suffix EXT or --output FILE to name its output";
    return {};
  } else {
    file_name = name.output_name;
  }
  const fs::path folder = options.output_dir ? fs::path(*options.output_dir) : input_path.parent_path();
  return folder.empty() ? file_name : (folder / file_name).string();
}

}  // namespace

OutputPlan plan_outputs(const BatchOptions& options) {
  OutputPlan plan;
  if (options.output_dir) {
    std::error_code failed;
    if (!fs::is_directory(fs::path(*options.output_dir), failed)) {
      plan.error = *options.output_dir + ": no such folder";
      return plan;
    }
  }

  for (const std::string& input : options.files) {
    const std::string file_name = fs::path(input).filename().string();
    if (file_name.empty() || file_name == "." || file_name == "..") {
      plan.error = input + ": not the name of a file";
      return plan;
    }
    FileJob job;
    job.input = input;
    job.name = type_name(file_name);
    if (!job.name.refusal.empty()) {
      plan.error = input + ": grid2asc cannot convert a file of this name: " + job.name.refusal;
      return plan;
    }
    job.output = output_of(options, input, job.name, plan.error);
    if (!plan.error.empty()) return plan;
    plan.jobs.push_back(std::move(job));
  }

  std::map<std::string, std::size_t> inputs;   // key -> job
  std::map<std::string, std::size_t> outputs;  // key -> job
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) inputs.emplace(path_key(plan.jobs[i].input), i);
  for (std::size_t i = 0; i < plan.jobs.size() && plan.error.empty(); ++i) {
    const FileJob& job = plan.jobs[i];
    const std::string key = path_key(job.output);
    if (const auto [at, added] = outputs.emplace(key, i); !added) {
      plan.error = plan.jobs[at->second].input + " and " + job.input + " would both write " + job.output;
      break;
    }
    if (const auto at = inputs.find(key); at != inputs.end()) {
      plan.error = "the output of " + job.input + " would be the input " + plan.jobs[at->second].input;
      break;
    }
    // An output already there may be an input under another name: a link,
    // or letter case the file system folds.
    std::error_code failed;
    if (!fs::exists(fs::path(job.output), failed)) continue;
    for (const FileJob& other : plan.jobs) {
      if (same_file(job.output, other.input)) {
        plan.error = "the output of " + job.input + ", " + job.output + ", is the input " + other.input;
        break;
      }
    }
  }
  if (!plan.error.empty()) plan.jobs.clear();
  return plan;
}

}  // namespace grid2asc::batch
