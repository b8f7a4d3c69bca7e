// grid2asc-batch run under strace, which holds chosen system calls for a
// while, so that a test can act (send a signal, swap a file) while the
// program is at a known point.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_words.h"
#include "support/scratch_folder.h"

extern "C" {
extern char** environ;
}

namespace grid2asc::testing {

inline constexpr const char* STRACE = "/usr/bin/strace";

// The pid of the traced program: the child of strace's that runs it (strace
// starts others of its own for a moment, to learn what the system can do).
inline pid_t traced_program(pid_t tracer) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  const std::string children_file =
      "/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children";
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream children(children_file);
    for (pid_t child = 0; children >> child;) {
      std::ifstream command("/proc/" + std::to_string(child) + "/cmdline");
      std::string first;
      std::getline(command, first, '\0');
      if (first == GRID2ASC_BATCH_EXE) return child;
    }
    std::this_thread::sleep_for(5ms);
  }
  return 0;
}

struct TracedRun {
  pid_t tracer = 0;   // strace itself: wait for it
  pid_t program = 0;  // grid2asc-batch under it: signal it
};

// Starts grid2asc-batch with `arguments` in `folder` under strace with
// `strace_options` (its -e options), standard input from /dev/null and
// standard error to `folder`/.stderr; strace's own signals are not shown.
inline TracedRun start_traced(const ScratchFolder& folder, const std::vector<std::string>& strace_options,
                              const std::vector<std::string>& arguments) {
  std::vector<std::string> words{STRACE, "-f", "-o", "/dev/null", "-e", "signal=none"};
  words.insert(words.end(), strace_options.begin(), strace_options.end());
  words.emplace_back(GRID2ASC_BATCH_EXE);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string err_path = (folder / ".stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  TracedRun run;
  if (::posix_spawn(&run.tracer, STRACE, &actions, nullptr, argv.data(), environ) != 0) run.tracer = 0;
  posix_spawn_file_actions_destroy(&actions);
  if (run.tracer > 0) run.program = traced_program(run.tracer);
  return run;
}

// The traced program's exit status, or -1 when it did not exit.
inline int wait_traced(const TracedRun& run) {
  int status = 0;
  if (::waitpid(run.tracer, &status, 0) != run.tracer || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace grid2asc::testing
