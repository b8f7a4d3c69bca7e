// --compare: the files of the folder of trusted files, found by listing it,
// so that those no input maps to can be reported, and a trusted file that is
// not there can be found under a name that differs in letter case alone.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "batch/model/trusted_listing.h"
#include "platform/platform.h"

namespace grid2asc::batch {

FileIdentity identity_of(const platform::FileStatus& status);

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
