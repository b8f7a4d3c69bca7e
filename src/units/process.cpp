#include "units/process.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "units/command_line_split.h"
#include "units/error_report.h"
#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::units {
namespace {

// The process keeps its own copy of the environment from start-up on. It is
// the process's first allocation, made without an exception: a process
// short of memory learns it here and reports R6009, with nothing to throw.
class EnvironmentCopy {
 public:
  explicit EnvironmentCopy(platform::Platform& system) : system_(system), block_(system.copy_environment()) {}
  EnvironmentCopy(const EnvironmentCopy&) = delete;
  EnvironmentCopy& operator=(const EnvironmentCopy&) = delete;
  ~EnvironmentCopy() { system_.release(block_); }
  bool made() const { return block_ != nullptr; }

 private:
  platform::Platform& system_;
  char* block_ = nullptr;
};

void write_environment_fault(platform::Platform& system) {
  static constexpr std::string_view REPORT =
      "\r\nrun-time error R6009\r\n- not enough space for environment\r\n";
  system.write(platform::STDERR_HANDLE, reinterpret_cast<const unsigned char*>(REPORT.data()), REPORT.size());
}

void load_arguments(Runtime& runtime) {
  platform::CommandLine command_line = runtime.platform.command_line();
  runtime.arguments =
      command_line.is_one_text ? split_command_line(command_line.text) : std::move(command_line.words);
}

// The report of an exception that is no run failure: F6999, "internal
// error" and the exception's own text, up to its first line end.
void report_internal_error(Runtime& runtime, const char* what) {
  try {
    std::string cause(cause_text(Condition::internal_error));
    if (what != nullptr && *what != '\0') {
      const std::string_view text(what);
      cause.append(": ").append(text.substr(0, text.find_first_of("\r\n")));
    }
    write_failure_report(runtime, RunFailure(Condition::internal_error, std::move(cause)));
  } catch (const std::bad_alloc&) {
    write_failure_report(runtime, RunFailure(Condition::internal_error));
  }
}

// Runs one step of the process. A failure it raises is reported and makes
// the exit status 1; returns whether the step completed.
template <class Step>
bool run_reported(Runtime& runtime, int& status, Step&& step) {
  try {
    step();
    return true;
  } catch (const RunFailure& failure) {
    write_failure_report(runtime, failure);
  } catch (const std::bad_alloc&) {
    // Memory ran out while a statement was failing (its cause text in the
    // system's words): still a report, and still the closing of every unit.
    write_failure_report(runtime, RunFailure(Condition::no_memory));
  } catch (const std::exception& fault) {
    // A fault of the program itself (a broken rule between its parts): one
    // report naming the statement that was running, and the closing of
    // every unit, as after any failure.
    report_internal_error(runtime, fault.what());
  } catch (...) {
    report_internal_error(runtime, nullptr);
  }
  status = EXIT_FAILED;
  return false;
}

// The end of the process: every unit still connected is closed with its
// default status, a failure while closing is reported and the closing starts
// over, and then the console's pending line is ended.
void end_process(Runtime& runtime, int& status) {
  // Each failed close leaves its unit with nothing more to fail on, so the
  // closing ends; the bound only keeps a fault of the program itself (a
  // close that throws the same way every time) from closing for ever.
  for (std::size_t tries = 0; tries <= 2 * UNIT_TABLE_SIZE; ++tries) {
    if (run_reported(runtime, status, [&] { close_all(runtime); })) break;
  }
  console_close(runtime);
}

}  // namespace

int run_process(platform::Platform& system, ProgramBody body) {
  const EnvironmentCopy environment(system);
  if (!environment.made()) {
    write_environment_fault(system);
    return EXIT_NO_ENVIRONMENT;
  }

  Runtime runtime(system);
  int status = EXIT_STOPPED;
  run_reported(runtime, status, [&] {
    try {
      console_set_up(runtime);
      load_arguments(runtime);
    } catch (const std::bad_alloc&) {
      raise_failure(Condition::no_memory);
    }
    try {
      body(runtime);
    } catch (const ProcessStop&) {
      // The stop statement: exit status 0 unless the end of the process fails.
    }
  });
  end_process(runtime, status);
  return status;
}

}  // namespace grid2asc::units
