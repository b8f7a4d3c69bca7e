#include "batch/plan/input_files.h"

#include <algorithm>
#include <set>
#include <utility>

#include "batch/model/input_kind.h"
#include "batch/model/path_names.h"
#include "batch/plan/name_pattern.h"
#include "batch/plan/wildcards.h"

namespace grid2asc::batch {
namespace {

using platform::FileKind;

using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

bool excluded(const InputSelection& selection, std::string_view name) {
  return std::any_of(selection.excludes.begin(), selection.excludes.end(),
                     [&](const std::string& pattern) { return name_matches(pattern, name); });
}

class TreeWalk {
 public:
  TreeWalk(platform::Platform& system, const InputSelection& selection, const InputFileSink& take)
      : system_(system), selection_(selection), take_(take) {
    for (const std::string& folder : selection.excluded_folders) {
      const platform::FileStatus status = system.file_status(folder.c_str());
      if (status.kind == FileKind::directory && (status.volume != 0 || status.file_id != 0)) {
        excluded_.insert(FileIdentity{status.volume, status.file_id});
      }
    }
  }

  void walk(const std::string& folder, const std::string& tree_folder, const platform::FileStatus& status) {
    const FileIdentity identity{status.volume, status.file_id};
    const bool has_identity = status.volume != 0 || status.file_id != 0;
    if (has_identity && excluded_.count(identity) != 0) return;
    // A link to a folder above would be walked for ever.
    if (has_identity && !open_folders_.insert(identity).second) return;
    platform::FolderListing listing = system_.list_folder(folder.c_str());
    if (listing.error != platform::SysError::none) {
      InputFile failed{folder, tree_folder, true, status, {}};
      failed.refusal = folder + ": the folder cannot be listed: " + system_.describe(listing.code);
      give(std::move(failed));
    } else {
      std::sort(listing.names.begin(), listing.names.end());
      for (const std::string& name : listing.names) {
        const std::string path = join_path(folder, name);
        const platform::FileStatus entry = system_.file_status(path.c_str());
        if (entry.kind == FileKind::missing) {
          // Gone since the listing: nothing to convert. Not to be looked
          // at: a file that would be passed over in silence.
          if (entry.error == platform::SysError::not_found) continue;
          InputFile failed{path, tree_folder, true, entry, {}};
          failed.refusal = path + ": cannot be looked at: " + system_.describe(entry.code);
          give(std::move(failed));
        } else if (entry.kind == FileKind::directory) {
          walk(path, tree_folder.empty() ? name : tree_folder + "/" + name, entry);
        } else if (entry.kind == FileKind::regular && picked(name)) {
          give(InputFile{path, tree_folder, true, entry, {}});
        }
      }
    }
    if (has_identity) open_folders_.erase(identity);
  }

  std::size_t given() const { return given_; }

 private:
  void give(InputFile&& file) {
    take_(std::move(file));
    ++given_;
  }

  bool picked(const std::string& name) const {
    if (excluded(selection_, name)) return false;
    if (selection_.includes.empty()) return true;
    return std::any_of(selection_.includes.begin(), selection_.includes.end(),
                       [&](const std::string& pattern) { return name_matches(pattern, name); });
  }

  platform::Platform& system_;
  const InputSelection& selection_;
  const InputFileSink& take_;
  std::size_t given_ = 0;
  std::set<FileIdentity> open_folders_;  // the folders being walked, from the top down
  std::set<FileIdentity> excluded_;
};

std::string empty_tree_line(const std::string& folder, const InputSelection& selection) {
  if (selection.includes.empty()) return folder + ": no file found under it";
  std::string line = folder + ": no file under it matches";
  for (std::size_t i = 0; i < selection.includes.size(); ++i) {
    line += i == 0 ? " --include " : " or --include ";
    line += selection.includes[i];
  }
  return line;
}

}  // namespace

void find_input_files(platform::Platform& system, const std::vector<std::string>& files,
                      const InputSelection& selection, const InputFileSink& take,
                      std::vector<std::string>* empty_trees) {
  for (const std::string& file : files) {
    const platform::FileStatus status = system.file_status(file.c_str());
    if (status.kind == FileKind::directory && selection.recursive) {
      TreeWalk walk(system, selection, take);
      walk.walk(file, "", status);
      if (empty_trees != nullptr && walk.given() == 0) empty_trees->push_back(empty_tree_line(file, selection));
      continue;
    }
    if (excluded(selection, file_name_of(file))) continue;
    InputFile input{file, "", false, status, {}};
    // A name that is missing, or cannot be looked at, is left to the run:
    // it reports it as grid2asc does.
    if (is_unmatched_pattern(system, file)) {
      input.refusal = file + ": no file matches this pattern";
    } else if (status.kind != FileKind::regular && status.kind != FileKind::missing) {
      input.refusal = input_kind_refusal(file, status.kind);
    }
    take(std::move(input));
  }
}

std::vector<InputFile> find_input_files(platform::Platform& system, const std::vector<std::string>& files,
                                        const InputSelection& selection, std::vector<std::string>* empty_trees) {
  std::vector<InputFile> found;
  found.reserve(files.size());
  find_input_files(
      system, files, selection, [&](InputFile&& file) { found.push_back(std::move(file)); }, empty_trees);
  return found;
}

}  // namespace grid2asc::batch
