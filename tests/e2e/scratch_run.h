// Running the built grid2asc as a user would: in a scratch folder, with
// standard input from a file and standard output and error captured.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/program_words.h"
#include "support/scratch_folder.h"
#include "support/user_nobody.h"

namespace grid2asc::testing {

struct ProcessResult {
  // Why the program could not be started; then nothing else is set.
  std::optional<std::string> not_started;
  int exit_status = -1;  // -1 when the process did not exit normally
  int signal = 0;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> arguments = {};
  // Standard output to this file (e.g. /dev/full); empty: captured.
  std::string stdout_path = {};
  // Standard error to this file (e.g. /dev/full); empty: captured.
  std::string stderr_path = {};
  // Standard output the writing end of a pipe whose reading end is closed.
  bool stdout_closed_pipe = false;
  // Run as user nobody (when the tests run as root).
  bool as_nobody = false;
};

// Runs `program` in `folder` with standard input from a file holding
// `stdin_bytes` and standard error to a file, and waits for it. The child
// starts as a program started from a shell does: SIGPIPE at its default
// action and no signal blocked. A step that fails before the program runs
// is told in `not_started`.
inline ProcessResult start_in(const ScratchFolder& folder, const std::string& program,
                              const std::string& stdin_bytes, const RunOptions& options = {}) {
  ProcessResult result;
  folder.write(".stdin", stdin_bytes);
  const std::string in_path = (folder / ".stdin").string();
  const std::string out_path =
      options.stdout_path.empty() ? (folder / ".stdout").string() : options.stdout_path;
  const std::string err_path =
      options.stderr_path.empty() ? (folder / ".stderr").string() : options.stderr_path;
  const std::string cwd = folder.path().string();
  std::vector<std::string> words = program_words(program, options.arguments);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const auto clean_up = [&folder] {
    std::error_code ignored;
    for (const char* name : {".stdin", ".stdout", ".stderr"}) std::filesystem::remove(folder / name, ignored);
  };

  // Everything the child needs is made here: between fork and exec it makes
  // only calls that are safe there. A step that fails writes its name to
  // the report pipe; a successful exec closes the pipe.
  const int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  int out = -1;
  if (options.stdout_closed_pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      ::close(ends[0]);
      out = ends[1];
    }
  } else {
    out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int report[2] = {-1, -1};
  if (in < 0 || out < 0 || err < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    result.not_started = std::string("could not prepare the run: ") + std::strerror(errno);
    for (const int fd : {in, out, err}) {
      if (fd >= 0) ::close(fd);
    }
    clean_up();
    return result;
  }

  const bool as_nobody = options.as_nobody;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const char* failed = nullptr;
    sigset_t none;
    sigemptyset(&none);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
      failed = "redirecting the standard handles";
    } else if (::signal(SIGPIPE, SIG_DFL) == SIG_ERR || ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
      failed = "setting the signals";
    } else if (as_nobody && !become_nobody()) {
      failed = "switching to user nobody";
    } else if (::chdir(cwd.c_str()) != 0 || ::access(".", R_OK | W_OK | X_OK) != 0) {
      failed = "reaching the scratch folder";
    } else {
      ::execv(argv[0], argv.data());
      failed = "starting the program";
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
    result.not_started = std::string("fork failed: ") + std::strerror(errno);
    clean_up();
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
    result.not_started = std::string("the run failed at ") + why;
  } else {
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    if (options.stdout_path.empty() && !options.stdout_closed_pipe) result.out = folder.read(".stdout");
    if (options.stderr_path.empty()) result.err = folder.read(".stderr");
  }
  clean_up();
  return result;
}

// The same for a run that must start: throws when it could not.
inline ProcessResult run_in(const ScratchFolder& folder, const std::string& program,
                            const std::string& stdin_bytes, const RunOptions& options) {
  ProcessResult result = start_in(folder, program, stdin_bytes, options);
  if (result.not_started) throw std::runtime_error(*result.not_started);
  return result;
}

// Runs `program` with `arguments` in `folder`, standard input from a file
// holding `stdin_bytes`, standard output to `stdout_path` when given (else
// captured). Throws when the program could not be started.
inline ProcessResult run_in(const ScratchFolder& folder, const std::string& program,
                            const std::vector<std::string>& arguments, const std::string& stdin_bytes,
                            const std::string& stdout_path = {}) {
  return run_in(folder, program, stdin_bytes, RunOptions{.arguments = arguments, .stdout_path = stdout_path});
}

}  // namespace grid2asc::testing
