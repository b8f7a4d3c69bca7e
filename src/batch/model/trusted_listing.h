// --compare: the files found in the folder of trusted files, and the
// identity by which a file is known under each of its names.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace grid2asc::batch {

// A file itself, the same under each of its names; {0, 0} where the system
// gives no such number.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file_id = 0;

  bool known() const { return volume != 0 || file_id != 0; }
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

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

}  // namespace grid2asc::batch
