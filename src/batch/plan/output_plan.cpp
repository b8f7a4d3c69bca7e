#include "batch/plan/output_plan.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <utility>

#include "batch/plan/chunked_list.h"
#include "batch/plan/input_files.h"
#include "platform/free_memory.h"
#include "batch/plan/key_table.h"
#include "batch/model/trusted_listing.h"
#include "batch/model/path_names.h"

namespace grid2asc::batch {
namespace {

using platform::FileKind;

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
      at->second += has_identity(status) ? identity_key(status) : system_.folded_name(tidy_folder(to_open));
    }
    return at->second;
  }

  std::string name(const std::string& path) {
    return folder(std::string(folder_of(path))) + "/" + system_.folded_name(file_name_of(path));
  }

 private:
  platform::Platform& system_;
  std::unordered_map<std::string, std::string> folders_;
};

// The output of `job`'s input, typed as `name`, or a usage error in `error`.
std::string output_of(const BatchOptions& options, const FileJob& job, const TypedName& name, std::string& error) {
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
  return join_path(join_path(*options.output_dir, job.tree_folder()), file_name);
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

std::string vrt_name(const FileJob& job) { return vrt_name(job.input, job.output); }

std::string vrt_name(std::string_view input, std::string_view output) {
  return join_path(folder_of(output), std::string(file_name_of(input)) + ".vrt");
}

namespace {

// One input as found, before the plan takes it, passes it over or refuses
// the run for it.
struct Found {
  FileJob job;
  FileIdentity identity;  // the file's, where known
  bool walked = false;
  bool own_name = false;  // grid2asc derives its own name from it
  // One text for two that never meet, a file being refused or not. For an
  // input: the usage error it gives, if any (usage_error). For a file
  // refused (not a regular file, or not to be looked at just now): the
  // output its name gives all the same, so that no other file of the tree
  // is taken for an input under that name, nor under its VRT's; empty when
  // its name gives none (given_output).
  std::string error_or_gives;

  bool refused() const { return !job.refusal.empty(); }
  const std::string& usage_error() const {
    static const std::string NONE;
    return refused() ? NONE : error_or_gives;
  }
};

// Grown as the files are found, with no copy of the whole: chunks of a few
// MiB, each let go of once its files are taken into the plan.
using FoundList = ChunkedList<Found, 8192>;

// The walk joins the folders below the FILE folder onto its name one by
// one: they are the end of the name of the input's folder (or of the
// input's own, a folder that could not be listed), the same bytes but the
// separators, which the job then keeps as a place in its input's name.
void place_tree_folder(FileJob& job, const std::string& tree_folder) {
  const auto spelled_at = [&](std::size_t end) {
    if (end < tree_folder.size()) return false;
    const std::size_t at = end - tree_folder.size();
    for (std::size_t k = 0; k < tree_folder.size(); ++k) {
      const char c = job.input[at + k];
      if (c != tree_folder[k] && !(tree_folder[k] == '/' && is_path_separator(c))) return false;
    }
    job.tree_folder_at = static_cast<std::uint32_t>(at);
    job.tree_folder_size = static_cast<std::uint32_t>(tree_folder.size());
    return true;
  };
  if (!tree_folder.empty() && !spelled_at(folder_of(job.input).size())) spelled_at(job.input.size());
}

Found found_of(platform::Platform& system, const BatchOptions& options, InputFile& input) {
  Found found;
  FileJob& job = found.job;
  job.input = std::move(input.path);
  place_tree_folder(job, input.tree_folder);
  job.input_size = input.status.kind == FileKind::regular ? input.status.size : 0;
  job.refusal = std::move(input.refusal);
  if (has_identity(input.status)) found.identity = FileIdentity{input.status.volume, input.status.file_id};
  found.walked = input.walked;
  if (!job.refusal.empty()) {
    // A folder that cannot be listed names no file.
    if (input.status.kind == FileKind::directory) return found;
    const TypedName name = type_name(file_name_of(job.input), system);
    std::string error;
    if (name.refusal.empty()) found.error_or_gives = output_of(options, job, name, error);
    if (!error.empty()) found.error_or_gives.clear();
    return found;
  }
  const std::string_view file_name = file_name_of(job.input);
  if (file_name.empty() || file_name == "." || file_name == "..") {
    found.error_or_gives = job.input + ": not the name of a file";
    return found;
  }
  const TypedName name = type_name(file_name, system);
  if (!name.refusal.empty()) {
    found.own_name = name.derives_itself;
    found.error_or_gives = job.input + ": grid2asc cannot convert a file of this name: " + name.refusal;
    return found;
  }
  job.output = output_of(options, job, name, found.error_or_gives);
  return found;
}

bool has_output(const Found& found) { return !found.refused() && found.usage_error().empty(); }

// The output the name of what was found gives, empty when none.
const std::string& given_output(const Found& found) {
  static const std::string NONE;
  if (has_output(found)) return found.job.output;
  return found.refused() ? found.error_or_gives : NONE;
}

// The key of what was found as an input: its name, and its output's.
std::string input_key(const Found& found, NameKeys& keys) {
  std::string key = keys.name(found.job.input);
  key += '\n';
  if (has_output(found)) key += keys.name(found.job.output);
  return key;
}

// For each entry of `table`, the first entry of the same key: its own index
// when it is the first. `key_of` makes an entry's key again, asked only for
// entries that share a hash with another.
template <typename KeyOf>
std::vector<std::size_t> first_of_each_key(const KeyTable& table, std::size_t count, KeyOf key_of) {
  std::vector<std::size_t> first(count);
  for (std::size_t i = 0; i < count; ++i) first[i] = i;
  const std::span<const KeyTable::Entry> entries = table.entries();
  for (std::size_t at = 0; at < entries.size();) {
    std::size_t end = at + 1;
    while (end < entries.size() && entries[end].hash == entries[at].hash) ++end;
    if (end - at > 1) {
      // In the order of their index: the first of each key is met first.
      std::vector<std::pair<std::string, std::size_t>> seen;
      for (std::size_t k = at; k < end; ++k) {
        const std::size_t index = entries[k].index;
        std::string key = key_of(index);
        const auto same = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == key; });
        if (same == seen.end()) {
          seen.emplace_back(std::move(key), index);
        } else {
          first[index] = same->second;
        }
      }
    }
    at = end;
  }
  return first;
}

// The first spelling of each input, its output the same: an input named
// twice is converted once. The one kept is named if either was. The others
// are taken out of `all` where they stand, with no second list of them.
void once_each(FoundList& all, NameKeys& keys, std::vector<std::string>& named_again) {
  std::vector<std::size_t> first;
  {
    KeyTable table;
    table.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) table.add(input_key(all[i], keys), i);
    table.sort();
    first = first_of_each_key(table, all.size(), [&](std::size_t i) { return input_key(all[i], keys); });
  }
  // Where each one kept now stands; `first` points to the found ones.
  std::vector<std::size_t> told;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    Found& found = all[i];
    if (first[i] == i) {
      first[i] = kept;
      if (kept != i) all[kept] = std::move(found);
      ++kept;
      continue;
    }
    // The first is at or before i in the list: its place is already known.
    const std::size_t at = first[first[i]];
    Found& original = all[at];
    original.walked = original.walked && found.walked;
    told.push_back(at);
  }
  all.truncate(kept);
  std::sort(told.begin(), told.end());
  told.erase(std::unique(told.begin(), told.end()), told.end());
  // In the order they were first named.
  for (const std::size_t i : told) named_again.push_back(all[i].job.input);
}

// Which files found under folders are passed over, and why: the reason of
// each, empty for an input; `of` the one whose output or VRT it is.
std::vector<std::string> passed_over_reasons(platform::Platform& system, const FoundList& all,
                                             NameKeys& keys, std::vector<std::optional<std::size_t>>& of) {
  std::vector<std::string> reasons(all.size());
  of.assign(all.size(), std::nullopt);
  // Only files found by walking a folder are passed over.
  bool any_walked = false;
  for (std::size_t i = 0; i < all.size() && !any_walked; ++i) any_walked = all[i].walked;
  if (!any_walked) return reasons;
  // The outputs the inputs give, by name, then their VRT files: one table
  // at a time. A file that is another's output is not looked for among
  // the VRTs.
  for (const bool vrt : {false, true}) {
    // The key of the name the file `i` gives, of its output or its VRT.
    const auto given_key = [&](std::size_t i) {
      const std::string& gives = given_output(all[i]);
      return keys.name(vrt ? vrt_name(all[i].job.input, gives) : gives);
    };
    KeyTable given;
    given.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!given_output(all[i]).empty()) given.add(given_key(i), i);
    }
    given.sort();
    // The first file that gives `key`, if any.
    const auto first_giving = [&](const std::string& key) -> std::optional<std::size_t> {
      for (const KeyTable::Entry& entry : given.candidates(key)) {
        if (given_key(entry.index) == key) return entry.index;
      }
      return std::nullopt;
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Found& found = all[i];
      if (!found.walked || !found.job.refusal.empty() || of[i]) continue;
      if (const auto at = first_giving(keys.name(found.job.input)); at && *at != i) {
        reasons[i] = (vrt ? "the VRT of " : "the output of ") + all[*at].job.input;
        of[i] = *at;
      }
    }
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Found& found = all[i];
    if (!found.walked || !found.job.refusal.empty() || of[i]) continue;
    if (found.own_name) {
      reasons[i] = type_name(file_name_of(found.job.input), system).refusal;
    }
  }
  return reasons;
}

// The inputs that are converted, in their order, and the identities of
// their files (one per job, none where unknown); the files passed over, in
// their order, and where each stands among those found (`passed_at`);
// `job_of` gives each found file's job (the count found for one passed
// over or refused). Each found file is let go of once taken, so that what
// was found and what is planned are never held whole at once.
void take_jobs(FoundList& all, const std::vector<std::string>& reasons, ErrorList& listed, OutputPlan& plan,
               std::vector<FileIdentity>& identities, std::vector<std::size_t>& job_of,
               std::vector<std::size_t>& passed_at) {
  const std::size_t count = all.size();
  job_of.assign(count, count);
  plan.jobs.reserve(count);
  identities.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The found files taken go back to the system a chunk at a time: the
    // jobs are one block of their own, taken anew.
    if (i > 0 && FoundList::ends_chunk(i - 1)) {
      all.release_chunk_of(i - 1);
      platform::hand_back_free_memory();
    }
    Found& found = all[i];
    if (!reasons[i].empty()) {
      plan.passed_over.push_back(PassedOver{std::move(found.job.input), found.job.input_size, reasons[i]});
      passed_at.push_back(i);
      continue;
    }
    if (!found.usage_error().empty()) {
      listed.add(std::move(found.error_or_gives));
      continue;
    }
    job_of[i] = plan.jobs.size();
    plan.jobs.push_back(std::move(found.job));
    identities.push_back(found.identity);
  }
  plan.jobs.shrink_to_fit();
  identities.shrink_to_fit();
}

// Each file passed over pointing to the input at the start of its chain
// (a.grd for a.grd.asc.asc, found beside a.grd and a.grd.asc).
void point_passed_over(const std::vector<std::optional<std::size_t>>& of, const std::vector<std::string>& reasons,
                       const std::vector<std::size_t>& job_of, const std::vector<std::size_t>& passed_at,
                       OutputPlan& plan) {
  for (std::size_t k = 0; k < passed_at.size(); ++k) {
    std::optional<std::size_t> source = of[passed_at[k]];
    for (std::size_t steps = 0; source && !reasons[*source].empty() && steps < of.size(); ++steps) {
      source = of[*source];
    }
    if (source && job_of[*source] < plan.jobs.size()) {
      PassedOver& passed = plan.passed_over[k];
      passed.of_job = job_of[*source];
      passed.of = plan.jobs[job_of[*source]].input;
    }
  }
}

// Every set of inputs writing one output, in the order of their first.
void refuse_shared_outputs(const OutputPlan& plan, NameKeys& keys, ErrorList& listed) {
  const auto output_key = [&](std::size_t i) { return keys.name(plan.jobs[i].output); };
  KeyTable writers;
  writers.reserve(plan.jobs.size());
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
    if (plan.jobs[i].refusal.empty()) writers.add(output_key(i), i);
  }
  writers.sort();
  const std::vector<std::size_t> first = first_of_each_key(writers, plan.jobs.size(), output_key);
  // The sets, each under its first: the others of a set point to it.
  std::vector<std::pair<std::size_t, std::size_t>> shared;  // first, other
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i] != i) shared.emplace_back(first[i], i);
  }
  std::sort(shared.begin(), shared.end());
  for (std::size_t at = 0; at < shared.size();) {
    std::vector<std::size_t> which{shared[at].first};
    std::size_t end = at;
    for (; end < shared.size() && shared[end].first == shared[at].first; ++end) which.push_back(shared[end].second);
    listed.add(names_text(plan.jobs, which) + " would all write " + plan.jobs[which.front()].output);
    at = end;
  }
}

// Each output that is an input, by its name or as the file itself; the
// others looked at once, for --skip-existing and for their placement.
void look_at_outputs(platform::Platform& system, const BatchOptions& options, NameKeys& keys,
                     const std::vector<FileIdentity>& identities, OutputPlan& plan, ErrorList& listed) {
  // Inputs by their names and by the files themselves, the first of each
  // first.
  KeyTable input_names;
  input_names.reserve(plan.jobs.size());
  std::vector<std::pair<FileIdentity, std::size_t>> input_files;
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
    const FileJob& job = plan.jobs[i];
    if (!job.refusal.empty()) continue;
    input_names.add(keys.name(job.input), i);
    if (identities[i].known()) input_files.emplace_back(identities[i], i);
  }
  input_names.sort();
  std::sort(input_files.begin(), input_files.end());
  const auto input_named = [&](const std::string& key) -> std::optional<std::size_t> {
    for (const KeyTable::Entry& entry : input_names.candidates(key)) {
      if (keys.name(plan.jobs[entry.index].input) == key) return entry.index;
    }
    return std::nullopt;
  };
  for (FileJob& job : plan.jobs) {
    if (!job.refusal.empty()) continue;
    if (const auto at = input_named(keys.name(job.output))) {
      listed.add("the output of " + job.input + " would be the input " + plan.jobs[*at].input);
      continue;
    }
    // An output already there may be an input under another name: a
    // link, or letter case the file system folds.
    const platform::FileStatus output = system.file_status(job.output.c_str());
    if (output.kind == FileKind::missing) {
      job.output_absent = output.error == platform::SysError::not_found;
      continue;
    }
    if (has_identity(output)) {
      const FileIdentity identity{output.volume, output.file_id};
      const auto at = std::lower_bound(input_files.begin(), input_files.end(), std::pair(identity, std::size_t{0}));
      if (at != input_files.end() && at->first == identity) {
        listed.add("the output of " + job.input + ", " + job.output + ", is the input " + plan.jobs[at->second].input);
        continue;
      }
    }
    job.skip = options.skip_existing;
  }
}

}  // namespace

OutputPlan plan_outputs(platform::Platform& system, const BatchOptions& options) {
  OutputPlan plan;
  std::vector<std::string> errors;
  {
    ErrorList listed(errors);
    InputSelection selection{options.recursive, options.includes, options.excludes, {}};
    if (options.output_dir) selection.excluded_folders.push_back(*options.output_dir);
    if (options.compare_dir) selection.excluded_folders.push_back(*options.compare_dir);
    NameKeys keys(system);
    // The files as found, each taken into `all` as it comes.
    FoundList all;
    find_input_files(
        system, options.files, selection,
        [&](InputFile&& input) { all.push_back(found_of(system, options, input)); }, &plan.notes);
    once_each(all, keys, plan.named_again);

    std::vector<std::optional<std::size_t>> of;
    std::vector<std::string> reasons = passed_over_reasons(system, all, keys, of);
    std::vector<FileIdentity> identities;
    std::vector<std::size_t> job_of;
    std::vector<std::size_t> passed_at;
    take_jobs(all, reasons, listed, plan, identities, job_of, passed_at);
    point_passed_over(of, reasons, job_of, passed_at, plan);
    // What was found is in the plan now: let go of what is left of it
    // before the looks at the outputs, which need room of their own.
    all = FoundList();
    std::vector<std::string>().swap(reasons);
    std::vector<std::optional<std::size_t>>().swap(of);
    std::vector<std::size_t>().swap(job_of);
    if (!listed.any()) {
      refuse_shared_outputs(plan, keys, listed);
      look_at_outputs(system, options, keys, identities, plan, listed);
    }
  }
  plan.errors = std::move(errors);
  if (!plan.errors.empty()) {
    plan.jobs.clear();
    plan.passed_over.clear();
  }
  return plan;
}

}  // namespace grid2asc::batch
