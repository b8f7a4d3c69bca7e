// --compare: which trusted file each input of the run is compared with,
// and what the folder of trusted files holds.
#pragma once

#include <string>
#include <vector>

#include "batch/model/trusted_listing.h"

namespace grid2asc::batch {

struct ComparePlan {
  std::string folder;  // DIR, as given
  // One per job: DIR's file of the job's output name; with -r, in the
  // job's folder of the tree under DIR, as -o mirrors it.
  std::vector<std::string> trusted;
  std::vector<std::string> relative;  // one per job: that file's name relative to DIR
  // One per job: the names in DIR that differ from the trusted file's in
  // letter case alone, shown when the trusted file is missing.
  std::vector<std::vector<std::string>> other_case;
  TrustedListing listing;  // every file in DIR (in its tree, with -r)
  // The files themselves of the inputs and of the trusted files that are
  // there, in order: a listed file that is one of them is no extra file,
  // whatever name it is listed under.
  std::vector<FileIdentity> accounted;
  std::string error;  // a usage error; then nothing is compared
};

}  // namespace grid2asc::batch
