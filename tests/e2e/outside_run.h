// Running the built grid2asc under conditions the outside world sets: process
// limits, a standard input that another program left non-blocking, a closed
// descriptor 4. A run that does not end within its time is killed and told
// as such, so that a hang fails the test instead of stopping the suite.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_words.h"
#include "support/scratch_folder.h"

namespace grid2asc::testing {

struct OutsideConditions {
  std::vector<std::string> arguments = {};
  std::optional<rlim_t> file_size_limit = {};      // bytes (ulimit -f)
  std::optional<rlim_t> address_space_limit = {};  // bytes (ulimit -v)
  // Standard input a pipe whose reading end is non-blocking, the bytes
  // written to it only after this wait; none: a file holding the bytes.
  std::optional<std::chrono::milliseconds> nonblocking_pipe_after = {};
  bool close_descriptor_4 = false;
  // Descriptor 4 (the printer's) opened for writing on this path; empty: as
  // it was inherited.
  std::string descriptor_4_path = {};
  std::chrono::seconds time_limit{20};
};

struct OutsideResult {
  int exit_status = -1;  // -1 when the process did not exit normally
  int signal = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs `program` in `folder` with standard output and error to files there.
// Throws when the run cannot be prepared.
inline OutsideResult run_outside(const ScratchFolder& folder, const std::string& program,
                                 const std::string& stdin_bytes, const OutsideConditions& conditions = {}) {
  const std::string out_path = (folder / ".stdout").string();
  const std::string err_path = (folder / ".stderr").string();
  const std::string cwd = folder.path().string();
  std::vector<std::string> words = program_words(program, conditions.arguments);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int in = -1;
  int feed = -1;  // the pipe's writing end, kept by the parent
  if (conditions.nonblocking_pipe_after) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    in = ends[0];
    feed = ends[1];
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
  } else {
    folder.write(".stdin", stdin_bytes);
    in = ::open((folder / ".stdin").c_str(), O_RDONLY | O_CLOEXEC);
  }
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0)
    throw std::runtime_error(std::string("cannot prepare the run: ") + std::strerror(errno));

  const pid_t pid = ::fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    // Only calls that are safe between fork and exec.
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (conditions.close_descriptor_4) ::close(4);
    if (!conditions.descriptor_4_path.empty()) {
      const int printer = ::open(conditions.descriptor_4_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (printer < 0 || (printer != 4 && (::dup2(printer, 4) < 0 || ::close(printer) != 0))) ::_exit(126);
    }
    if (conditions.file_size_limit) {
      const rlimit limit{*conditions.file_size_limit, *conditions.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (conditions.address_space_limit) {
      const rlimit limit{*conditions.address_space_limit, *conditions.address_space_limit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in);
  ::close(out);
  ::close(err);
  if (pid < 0) {
    if (feed >= 0) ::close(feed);
    throw std::runtime_error("fork failed");
  }
  if (feed >= 0) {
    std::this_thread::sleep_for(*conditions.nonblocking_pipe_after);
    // The program may be gone already: a write to a pipe nobody reads must
    // not end the test.
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    const ssize_t put = ::write(feed, stdin_bytes.data(), stdin_bytes.size());
    static_cast<void>(put);
    ::signal(SIGPIPE, previous);
    ::close(feed);
  }

  OutsideResult result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + conditions.time_limit;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!result.timed_out) {
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  result.out = folder.read(".stdout");
  result.err = folder.read(".stderr");
  for (const char* name : {".stdin", ".stdout", ".stderr"}) ::unlink((folder / name).c_str());
  return result;
}

}  // namespace grid2asc::testing
