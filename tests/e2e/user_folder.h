// Scratch folders and programs for the user that runs the program under
// test: the tests' own user, or "nobody" when the tests run as root, since
// root passes every permission check. POSIX only.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/scratch_run.h"
#include "support/user_nobody.h"

namespace grid2asc::testing {

// A scratch folder the user running the program may read, write and enter.
class UserFolder {
 public:
  UserFolder() : as_nobody_(::geteuid() == 0) { hand_over(folder_.path(), 0755); }
  UserFolder(const UserFolder&) = delete;
  UserFolder& operator=(const UserFolder&) = delete;

  const ScratchFolder& folder() const { return folder_; }
  bool as_nobody() const { return as_nobody_; }

  // A file owned by the user running the program; mode 0444 is read-only
  // for its owner too.
  void write(const std::string& name, const std::string& bytes, mode_t mode) const {
    folder_.write(name, bytes);
    hand_over(folder_ / name, mode);
  }
  void make_directory(const std::string& name, mode_t mode) const {
    std::filesystem::create_directory(folder_ / name);
    hand_over(folder_ / name, mode);
  }
  void set_mode(const std::string& name, mode_t mode) const {
    if (::chmod((folder_ / name).c_str(), mode) != 0) throw std::runtime_error("chmod failed");
  }
  mode_t mode_of(const std::string& name) const {
    struct stat info {};
    return ::stat((folder_ / name).c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
  }

  // Runs `program` in the folder with `typed` on standard input, as nobody
  // when the tests run as root; `not_started` tells why it could not be.
  ProcessResult run(const std::string& program, const std::string& typed,
                    std::vector<std::string> arguments = {}) const {
    return start_in(folder_, program, typed, RunOptions{.arguments = std::move(arguments), .as_nobody = as_nobody_});
  }

 private:
  void hand_over(const std::filesystem::path& path, mode_t mode) const {
    if (as_nobody_) {
      if (::chown(path.c_str(), NOBODY, NOBODY_GROUP) != 0) throw std::runtime_error("chown failed");
    }
    if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod failed");
  }

  ScratchFolder folder_;
  bool as_nobody_;
};

// The program as the user may run it: a copy in a folder of its own, since
// the build tree may lie where that user cannot reach it.
class UserProgram {
 public:
  explicit UserProgram(const std::filesystem::path& built = GRID2ASC_EXE) {
    const std::filesystem::path copy = folder_.folder() / built.filename();
    std::filesystem::copy_file(built, copy);
    ::chmod(copy.c_str(), 0755);
    path_ = copy.string();
  }
  const std::string& path() const { return path_; }

 private:
  UserFolder folder_;
  std::string path_;
};

}  // namespace grid2asc::testing
