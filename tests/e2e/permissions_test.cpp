// The open's permission cases with the real file system: the built grid2asc
// run in a scratch folder on files whose permission bits refuse writing.
// Root passes every permission check, so when the tests run as root the
// program is run as the unprivileged user "nobody" instead; where that
// cannot be done the tests say they were skipped, and why.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/scratch_run.h"
#include "grid_writer.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOBODY_GROUP = 65534;

const TestGrid GRID{.ident_rest = " permission test grid", .label = "PERMS", .value = 2.5};

std::vector<unsigned char> grid_bytes() { return gridgen::make_grid_bytes(GRID.description(2, 1)); }

std::string converted(const std::string& output_name) {
  return GRID.header_lines(output_name, "   2   1   1") + "    2.500000    2.500000\r\n";
}

struct UserRun {
  std::optional<std::string> skipped;  // why the run could not be made as the user
  int exit_status = -1;
  std::string err;
};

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
  // when the tests run as root.
  UserRun run(const std::string& program, const std::string& typed) const {
    folder_.write(".stdin", typed);
    const std::string in_path = (folder_ / ".stdin").string();
    const std::string out_path = (folder_ / ".stdout").string();
    const std::string err_path = (folder_ / ".stderr").string();
    const std::string cwd = folder_.path().string();
    std::string program_copy = program;
    char* argv[] = {program_copy.data(), nullptr};

    UserRun result;
    const int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int report[2] = {-1, -1};
    if (in < 0 || out < 0 || err < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
      result.skipped = std::string("could not prepare the run: ") + std::strerror(errno);
      return result;
    }

    const pid_t pid = ::fork();
    if (pid == 0) {
      // The child: only calls that are safe after fork. A step that fails
      // writes its name to the pipe; a successful exec closes the pipe.
      const char* failed = nullptr;
      if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        failed = "redirecting the standard handles";
      } else if (as_nobody_ && (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY_GROUP) != 0 ||
                                ::setuid(NOBODY) != 0)) {
        failed = "switching to user nobody";
      } else if (::chdir(cwd.c_str()) != 0 || ::access(".", R_OK | W_OK | X_OK) != 0) {
        failed = "reaching the scratch folder as that user";
      } else {
        ::execv(argv[0], argv);
        failed = "starting the program as that user";
      }
      const ssize_t ignored = ::write(report[1], failed, std::strlen(failed));
      static_cast<void>(ignored);
      ::_exit(127);
    }
    ::close(report[1]);
    ::close(in);
    ::close(out);
    ::close(err);
    if (pid < 0) {
      ::close(report[0]);
      result.skipped = std::string("fork failed: ") + std::strerror(errno);
      return result;
    }
    char why[128] = {};
    ssize_t got;
    do {
      got = ::read(report[0], why, sizeof why - 1);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (got > 0) {
      result.skipped = std::string("the run failed at ") + why;
    } else if (WIFEXITED(status)) {
      result.exit_status = WEXITSTATUS(status);
    }
    result.err = folder_.read(".stderr");
    std::filesystem::remove(folder_ / ".stdin");
    std::filesystem::remove(folder_ / ".stdout");
    std::filesystem::remove(folder_ / ".stderr");
    return result;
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

#define SKIP_WHEN_NOT_RUN(run, folder)                                                                  \
  if ((run).skipped) {                                                                                \
    GTEST_SKIP() << ((folder).as_nobody() ? "running as root, and " : "") << *(run).skipped           \
                 << ": root passes every permission check, so the case cannot be shown";              \
  }

TEST(Permissions, ReadOnlyInputIsReadAndConverted) {
  const UserProgram program;
  const UserFolder folder;
  const std::vector<unsigned char> grid = grid_bytes();
  const std::string grid_text(grid.begin(), grid.end());
  folder.write("KOLBANDE.94", grid_text, 0444);

  const UserRun run = folder.run(program.path(), "KOLBANDE.94\n");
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

  const UserRun run = folder.run(program.path(), "KOLBANDE.94\n");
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
  const UserRun run = folder.run(program.path(), "ro/KOLBANDE.94\n");
  folder.set_mode("ro", 0755);
  SKIP_WHEN_NOT_RUN(run, folder);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6414: OPEN(ro/KASCANDE.94)\r\n- access to file denied\r\n");
  EXPECT_FALSE(folder.folder().exists("ro/KASCANDE.94"));
}

}  // namespace
}  // namespace grid2asc::testing
