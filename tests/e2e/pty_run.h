// A built program run on a pseudo-terminal: the test holds the terminal's
// other side, reads what the program shows and types what a user would.
// Every standard stream is on the terminal unless sent to a file.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace grid2asc::testing {

struct PtyWindow {
  unsigned short columns;
  unsigned short rows;
};

struct PtyOptions {
  // Canonical input (each read takes one typed line, Ctrl-D at a line's
  // start ends input); otherwise raw. Output is raw either way: the
  // program's bytes arrive unchanged, and nothing typed is echoed.
  bool canonical = false;
  // Standard output or error to this file in place of the terminal.
  std::optional<std::filesystem::path> stdout_path = {};
  std::optional<std::filesystem::path> stderr_path = {};
  // The terminal's size; without it, the size a new terminal has.
  std::optional<PtyWindow> window = {};
  // After this the program is no longer waited for, and is stopped.
  std::chrono::milliseconds time_limit = std::chrono::seconds(10);
};

class PtyRun {
 public:
  // Starts `words` (the program's path and arguments) in `folder`.
  PtyRun(std::vector<std::string> words, const std::filesystem::path& folder, const PtyOptions& options) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in the child of a threaded process.
    const std::string cwd = folder.string();
    const std::string out_path = options.stdout_path ? options.stdout_path->string() : std::string();
    const std::string err_path = options.stderr_path ? options.stderr_path->string() : std::string();
    winsize size{};
    if (options.window) {
      size.ws_col = options.window->columns;
      size.ws_row = options.window->rows;
    }
    pid_ = forkpty(&master_, nullptr, nullptr, options.window ? &size : nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      termios settings{};
      if (tcgetattr(STDIN_FILENO, &settings) != 0) _exit(120);
      cfmakeraw(&settings);
      if (options.canonical) settings.c_lflag |= ICANON;
      if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0) _exit(121);
      if (chdir(cwd.c_str()) != 0) _exit(122);
      const auto redirect = [](const std::string& path, int stream) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, stream) < 0) _exit(123);
        close(fd);
      };
      if (!out_path.empty()) redirect(out_path, STDOUT_FILENO);
      if (!err_path.empty()) redirect(err_path, STDERR_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    deadline_ = std::chrono::steady_clock::now() + options.time_limit;
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;
  ~PtyRun() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // What has reached the terminal so far.
  const std::string& terminal() const { return terminal_; }

  // Reads the terminal until `done` holds; false when the program's side
  // closed or the time ran out first.
  bool wait_until(const std::function<bool()>& done) {
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline_ || !drain(20)) return done();
    }
    return true;
  }
  // Waits until `text` has reached the terminal.
  bool wait_for(const std::string& text) {
    return wait_until([&] { return terminal_.find(text) != std::string::npos; });
  }
  // Reads the terminal for `time`, or until the program's side closes.
  void drain_for(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until && drain(20)) {
    }
  }

  void type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads the terminal until the program has gone; its exit status, or -1
  // when it ended by a signal or had to be stopped.
  int finish() {
    while (drain(50)) {
      if (std::chrono::steady_clock::now() > deadline_) {
        kill(pid_, SIGKILL);
        break;
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Takes what the terminal holds; false once the program's side is closed.
  bool drain(int wait_ms) {
    pollfd ready{master_, POLLIN, 0};
    const int rc = poll(&ready, 1, wait_ms);
    if (rc < 0) return errno == EINTR;
    if (rc == 0) return true;
    char chunk[512];
    const ssize_t got = read(master_, chunk, sizeof chunk);
    if (got > 0) {
      terminal_.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
    return got < 0 && errno == EINTR;  // EIO or 0: the last holder of the terminal's side has gone
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool waited_ = false;
  std::string terminal_;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace grid2asc::testing
