// The open's permission cases with the real file system: the built grid2asc
// run in a scratch folder on files whose permission bits refuse writing.
// Root passes every permission check, so when the tests run as root the
// program is run as the unprivileged user "nobody" instead; where that
// cannot be done the tests say they were skipped, and why.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/scratch_run.h"
#include "grid_writer.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

const TestGrid GRID{.ident_rest = " permission test grid", .label = "PERMS", .value = 2.5};

std::vector<unsigned char> grid_bytes() { return gridgen::make_grid_bytes(GRID.description(2, 1)); }

std::string converted(const std::string& output_name) {
  return GRID.header_lines(output_name, "   2   1   1") + "    2.500000    2.500000\r\n";
}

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
  ProcessResult run(const std::string& program, const std::string& typed) const {
    return start_in(folder_, program, typed, RunOptions{.as_nobody = as_nobody_});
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
  UserProgram() {
    std::filesystem::copy_file(GRID2ASC_EXE, folder_.folder() / "grid2asc");
    ::chmod((folder_.folder() / "grid2asc").c_str(), 0755);
  }
  std::string path() const { return (folder_.folder() / "grid2asc").string(); }

 private:
  UserFolder folder_;
};

#define SKIP_WHEN_NOT_RUN(run, folder)                                                          \
  if ((run).not_started) {                                                                      \
    GTEST_SKIP() << ((folder).as_nobody() ? "running as root, and " : "") << *(run).not_started \
                 << ": root passes every permission check, so the case cannot be shown";        \
  }

TEST(Permissions, ReadOnlyInputIsReadAndConverted) {
  const UserProgram program;
  const UserFolder folder;
  const std::vector<unsigned char> grid = grid_bytes();
  const std::string grid_text(grid.begin(), grid.end());
  folder.write("KOLBANDE.94", grid_text, 0444);

  const ProcessResult run = folder.run(program.path(), "KOLBANDE.94\n");
  SKIP_WHEN_NOT_RUN(run, folder);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.folder().read("KOLBASCE.94"), converted("KOLBASCE.94"));
  EXPECT_EQ(folder.folder().read("KOLBANDE.94"), grid_text);
  EXPECT_EQ(folder.mode_of("KOLBANDE.94"), 0444U);
}

TEST(Permissions, ReadOnlyOutputThereIsRefused) {
  const UserProgram program;
  const UserFolder folder;
  const std::vector<unsigned char> grid = grid_bytes();
  folder.write("KOLBANDE.94", std::string(grid.begin(), grid.end()), 0644);
  folder.write("KOLBASCE.94", "older output\r\n", 0444);

  const ProcessResult run = folder.run(program.path(), "KOLBANDE.94\n");
  SKIP_WHEN_NOT_RUN(run, folder);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6414: OPEN(KOLBASCE.94)\r\n- access to file denied\r\n");
  EXPECT_EQ(folder.folder().read("KOLBASCE.94"), "older output\r\n");
  EXPECT_EQ(folder.mode_of("KOLBASCE.94"), 0444U);
}

TEST(Permissions, OutputInAFolderWithoutWriteAccessIsRefused) {
  const UserProgram program;
  const UserFolder folder;
  const std::vector<unsigned char> grid = grid_bytes();
  folder.make_directory("ro", 0755);
  folder.write("ro/KOLBANDE.94", std::string(grid.begin(), grid.end()), 0644);
  folder.set_mode("ro", 0555);

  // Characters 5 to 7 of "ro/KOLBANDE.94" are OLB: the output is ro/KASCANDE.94.
  const ProcessResult run = folder.run(program.path(), "ro/KOLBANDE.94\n");
  folder.set_mode("ro", 0755);
  SKIP_WHEN_NOT_RUN(run, folder);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6414: OPEN(ro/KASCANDE.94)\r\n- access to file denied\r\n");
  EXPECT_FALSE(folder.folder().exists("ro/KASCANDE.94"));
}

}  // namespace
}  // namespace grid2asc::testing
