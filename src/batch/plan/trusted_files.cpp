#include "batch/plan/trusted_files.h"

#include <algorithm>
#include <set>

#include "batch/model/path_names.h"

namespace grid2asc::batch {
namespace {

std::string folded(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

FileIdentity identity_of(const platform::FileStatus& status) {
  if (status.kind == platform::FileKind::missing) return {};
  return FileIdentity{status.volume, status.file_id};
}

TrustedListing list_trusted_files(platform::Platform& system, const std::string& folder, bool recursive) {
  TrustedListing listing;
  std::set<FileIdentity> walked;
  if (const FileIdentity top = identity_of(system.file_status(folder.c_str())); top.known()) {
    walked.insert(top);
  }
  // Depth first, each folder's entries in byte order, so that a folder that
  // links lead to twice is walked under the first of its names.
  std::vector<std::string> pending{std::string()};
  while (!pending.empty()) {
    const std::string relative = std::move(pending.back());
    pending.pop_back();
    platform::FolderListing entries = system.list_folder(name_in_folder(folder, relative).c_str());
    if (entries.error != platform::SysError::none) {
      listing.unlisted.push_back({relative, system.describe(entries.code)});
      continue;
    }
    std::sort(entries.names.begin(), entries.names.end());
    std::vector<std::string> folders;
    for (const std::string& entry : entries.names) {
      std::string name = relative.empty() ? entry : relative + "/" + entry;
      const platform::FileStatus status = system.file_status(name_in_folder(folder, name).c_str());
      if (status.kind != platform::FileKind::directory) {
        listing.files.push_back({std::move(name), identity_of(status)});
        continue;
      }
      const FileIdentity identity = identity_of(status);
      if (recursive && (!identity.known() || walked.insert(identity).second)) {
        folders.push_back(std::move(name));
      }
    }
    pending.insert(pending.end(), std::make_move_iterator(folders.rbegin()),
                   std::make_move_iterator(folders.rend()));
  }
  const auto by_name = [](const auto& a, const auto& b) { return a.name < b.name; };
  std::sort(listing.files.begin(), listing.files.end(), by_name);
  std::sort(listing.unlisted.begin(), listing.unlisted.end(), by_name);
  return listing;
}

LetterCaseIndex::LetterCaseIndex(const std::vector<ListedFile>& files) {
  folded_.reserve(files.size());
  for (const ListedFile& file : files) folded_.emplace_back(folded(file.name), file.name);
  std::sort(folded_.begin(), folded_.end());
}

std::vector<std::string> LetterCaseIndex::others(const std::string& name) const {
  std::vector<std::string> found;
  const std::string key = folded(name);
  const auto first = std::partition_point(folded_.begin(), folded_.end(),
                                          [&key](const auto& entry) { return entry.first < key; });
  for (auto at = first; at != folded_.end() && at->first == key; ++at) {
    if (at->second != name) found.push_back(at->second);
  }
  return found;  // in byte order: the pairs are sorted by their second name too
}

}  // namespace grid2asc::batch
