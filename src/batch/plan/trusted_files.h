// --compare: the files of the folder of trusted files, found by listing it,
// so that those no input maps to can be reported, and a trusted file that is
// not there can be found under a name that differs in letter case alone.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::batch {

// A file itself, the same under each of its names; {0, 0} where the system
// gives no such number.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file_id = 0;

  bool known() const { return volume != 0 || file_id != 0; }
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identity_of(const platform::FileStatus& status);

struct ListedFile {
  std::string name;  // relative to the folder listed, its folders joined by '/'
  FileIdentity identity;
};

struct UnlistedFolder {
  std::string name;  // relative to the folder listed; empty for that folder itself
  std::string reason;
};

struct TrustedListing {
  std::vector<ListedFile> files;         // by name, in byte order
  std::vector<UnlistedFolder> unlisted;  // by name, in byte order
};

// "trusted" and "a/b.asc" give "trusted/a/b.asc"; an empty relative name
// gives the folder itself.
std::string name_in_folder(const std::string& folder, const std::string& relative);

// Every entry of `folder` that is not a folder (a name whose file is gone,
// such as a broken link, is one too); with `recursive`, those of every
// folder under it as well, each folder walked once however many links lead
// to it.
TrustedListing list_trusted_files(platform::Platform& system, const std::string& folder, bool recursive);

// The listed names that are another name differing from a given one in the
// letter case of A to Z alone.
class LetterCaseIndex {
 public:
  explicit LetterCaseIndex(const std::vector<ListedFile>& files);

  // In byte order; empty when there is none.
  std::vector<std::string> others(const std::string& name) const;

 private:
  std::vector<std::pair<std::string, std::string>> folded_;  // folded name, name; in order
};

}  // namespace grid2asc::batch
