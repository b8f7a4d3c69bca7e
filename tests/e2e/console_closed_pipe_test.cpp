// The built grid2asc with standard output a pipe whose reading end is
// closed: every console write fails, and the process still ends by its exit
// status, never by SIGPIPE.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/scratch_run.h"
#include "grid_writer.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

const TestGrid GRID{.ident_rest = " closed pipe grid", .label = "PIPE", .value = 2.5};

// Runs grid2asc in `folder` with standard input from a file holding
// `typed`, standard output the writing end of a pipe nobody reads, and
// standard error to a file. The child starts with SIGPIPE at its default
// action, which would end it at the first write.
ProcessResult run_into_closed_pipe(const ScratchFolder& folder, const std::string& typed) {
  folder.write(".stdin", typed);
  const std::string in_path = (folder / ".stdin").string();
  const std::string err_path = (folder / ".stderr").string();
  const std::string cwd = folder.path().string();
  const std::string program = GRID2ASC_EXE;

  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
  close(ends[0]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, ends[1]);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[1]);
  if (spawned != 0) throw std::runtime_error("posix_spawn failed");

  ProcessResult result;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.err = folder.read(".stderr");
  return result;
}

TEST(ConsoleClosedPipe, TheRunGoesOnAndEndsByItsExitStatus) {
  ScratchFolder folder;
  folder.write("KOLBANDE.94", gridgen::make_grid_bytes(GRID.description(7, 3)));
  const ProcessResult run = run_into_closed_pipe(folder, "KOLBANDE.94\n");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 0);
  // The failed console writes are lost without a report.
  EXPECT_EQ(run.err, "");
  const std::string value_field = "    2.500000";
  std::string row = value_field + value_field + value_field + value_field + value_field + value_field + "\r\n" + value_field + "\r\n";
  EXPECT_EQ(folder.read("KOLBASCE.94").size(), 140 + 3 * row.size());
}

TEST(ConsoleClosedPipe, AFailingRunStillReportsAndEndsByItsExitStatus) {
  ScratchFolder folder;
  const ProcessResult run = run_into_closed_pipe(folder, "MISSING.94\n");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "\r\nrun-time error F6416: OPEN(MISSING.94)\r\n- file not found\r\n");
}

}  // namespace
}  // namespace grid2asc::testing
