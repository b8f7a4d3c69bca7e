#include "batch/plan/archive_plan.h"

#include <filesystem>
#include <map>

#include "batch/plan/file_list.h"
#include "batch/model/path_names.h"
#include "batch/plan/shard_split.h"
#include "batch/plan/trusted_files.h"

namespace grid2asc::batch {
namespace {

namespace fs = std::filesystem;

// A name for comparing with others made the same way: its folders' "." and
// ".." worked out from the name alone (held as UTF-8, on Windows too) and,
// where the system folds letter case, folded as it folds it.
std::string name_key(platform::Platform& system, const std::string& name) {
  try {
    const std::u8string key =
        fs::path(std::u8string(name.begin(), name.end())).lexically_normal().generic_u8string();
    return system.folded_name(std::string(key.begin(), key.end()));
  } catch (const std::exception&) {
    // No text (a Windows name with a lone half of a surrogate pair): as it is.
    return system.folded_name(name);
  }
}

FileIdentity identity_of(platform::Platform& system, const std::string& name) {
  const platform::FileStatus status = system.file_status(name.c_str());
  return FileIdentity{status.volume, status.file_id};
}

// The files the run writes besides the outputs (the VRT files, the report)
// against each other and against every name it reads or writes.
std::string check_written_names(platform::Platform& system, const BatchOptions& options,
                                const std::vector<FileJob>& jobs, const std::vector<std::string>& vrts) {
  // No VRT and no report: the plan of the outputs has checked every name.
  const bool writes_report = options.report_file && *options.report_file != STANDARD_OUTPUT_NAME;
  if (vrts.empty() && !writes_report) return {};
  // Every name the run reads or writes, and whose it is.
  std::map<std::string, std::string> taken;
  std::map<FileIdentity, std::string> inputs;
  const bool writes_outputs = !options.compare_dir && (!options.vrt || options.convert);
  for (const FileJob& job : jobs) {
    taken.emplace(name_key(system, job.input), "the input " + job.input);
    if (writes_outputs) taken.emplace(name_key(system, job.output), "the output of " + job.input);
    if (const FileIdentity identity = identity_of(system, job.input); identity.known()) {
      inputs.emplace(identity, job.input);
    }
  }
  // A name already there may be an input under another name: a link, or
  // letter case the file system folds.
  const auto is_input = [&](const std::string& name) -> const std::string* {
    const FileIdentity identity = identity_of(system, name);
    if (!identity.known()) return nullptr;
    const auto at = inputs.find(identity);
    return at == inputs.end() ? nullptr : &at->second;
  };
  for (std::size_t i = 0; i < vrts.size(); ++i) {
    const std::string what = "the VRT of " + jobs[i].input + ", " + vrts[i] + ", ";
    if (const auto [at, added] = taken.emplace(name_key(system, vrts[i]), "the VRT of " + jobs[i].input); !added) {
      return what + "would be " + at->second;
    }
    if (const std::string* input = is_input(vrts[i])) return what + "is the input " + *input;
  }
  if (writes_report) {
    const std::string what = "the report file " + *options.report_file + " ";
    if (const auto at = taken.find(name_key(system, *options.report_file)); at != taken.end()) {
      return what + "would be " + at->second;
    }
    if (const std::string* input = is_input(*options.report_file)) return what + "is the input " + *input;
  }
  return {};
}

}  // namespace

std::string add_listed_files(platform::Platform& system, BatchOptions& options) {
  for (const std::string& list : options.files_from) {
    FileList read = read_file_list(system, list, options.null_separated);
    if (!read.error.empty()) return read.error;
    options.files.insert(options.files.end(), std::make_move_iterator(read.names.begin()),
                         std::make_move_iterator(read.names.end()));
  }
  return {};
}

ArchivePlan plan_archive(platform::Platform& system, const BatchOptions& options, std::vector<FileJob> whole,
                         const std::vector<PassedOver>& passed_over) {
  ArchivePlan plan;
  plan.jobs = std::move(whole);
  const std::vector<FileJob>& jobs = plan.jobs;
  if (options.vrt) {
    for (const FileJob& job : jobs) plan.vrts.push_back(vrt_name(job));
  }
  plan.error = check_written_names(system, options, jobs, plan.vrts);
  if (!plan.error.empty()) return plan;
  if (options.vrt && !options.convert && options.skip_existing) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      plan.jobs[i].skip = system.file_status(plan.vrts[i].c_str()).kind != platform::FileKind::missing;
    }
  }
  if (!options.shard || options.shard->count == 1) {
    for (std::size_t i = 0; i < jobs.size(); ++i) plan.picked.push_back(i);
    for (std::size_t i = 0; i < passed_over.size(); ++i) plan.picked_passed_over.push_back(i);
    return plan;
  }
  std::vector<ShardInput> inputs;
  inputs.reserve(jobs.size());
  for (const FileJob& job : jobs) inputs.push_back(ShardInput{job.input_size, job.input});
  const std::vector<std::uint32_t> shards = split_into_shards(inputs, options.shard->count);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (shards[i] == options.shard->index) plan.picked.push_back(i);
  }
  // The files passed over that no input gives: the same in every shard's
  // walk, whatever the others have written meanwhile.
  std::vector<ShardInput> strays;
  for (const PassedOver& passed : passed_over) {
    if (!passed.of_job) strays.push_back(ShardInput{passed.size, passed.input});
  }
  const std::vector<std::uint32_t> stray_shards = split_into_shards(strays, options.shard->count);
  std::size_t next_stray = 0;
  for (std::size_t i = 0; i < passed_over.size(); ++i) {
    const std::optional<std::size_t> of = passed_over[i].of_job;
    const std::uint32_t shard = of ? shards[*of] : stray_shards[next_stray++];
    if (shard == options.shard->index) plan.picked_passed_over.push_back(i);
  }
  return plan;
}

}  // namespace grid2asc::batch
