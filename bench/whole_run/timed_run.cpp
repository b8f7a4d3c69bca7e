// timed_run: runs one program the way the whole-run benchmark needs it and
// prints its wall time, its peak memory and its exit status.
//
//   timed_run FOLDER INPUT_FILE PROGRAM [ARGUMENT...]
//
// PROGRAM runs, with the arguments given, in FOLDER with standard input from INPUT_FILE (relative to
// FOLDER), standard output to /dev/null and standard error passed through.
// Printed on one line: seconds of wall time (monotonic clock, from just
// before the process is made to just after it ended), the child's user and
// system CPU seconds, its maximum resident set size in KiB and its exit
// status.
//
// The child's peak memory counts whatever the process held before its exec
// as well, so the process that starts it must be small: a script
// interpreter would add its own memory to every figure. This program is
// that small starter; run on a program that does nothing, it shows the
// floor of the measurement.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

[[noreturn]] void fail(const char* what, const char* name) {
  std::fprintf(stderr, "timed_run: %s %s\n", what, name);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: timed_run FOLDER INPUT_FILE PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  if (chdir(argv[1]) != 0) fail("cannot enter", argv[1]);
  const int input = open(argv[2], O_RDONLY | O_CLOEXEC);
  if (input < 0) fail("cannot open", argv[2]);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) fail("cannot open", "/dev/null");

  const double start = now();
  const pid_t child = fork();
  if (child < 0) fail("cannot start", argv[3]);
  if (child == 0) {
    if (dup2(input, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
    execv(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) fail("lost the child", argv[3]);
  const double elapsed = now() - start;

  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  std::printf("%.6f %.6f %.6f %ld %d\n", elapsed, seconds(usage.ru_utime), seconds(usage.ru_stime),
              usage.ru_maxrss, code);
  return 0;
}
