// Interrupts of a run: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl-C,
// Ctrl-Break and the closing of the console on Windows. The first one sets
// a flag that the conversions see at their next write, so that each removes
// its temporary file and the run ends with a line saying what was done; a
// second one ends the process at once.
#pragma once

#include <atomic>
#include <string>

namespace grid2asc::platform {

class InterruptWatch {
 public:
  // Starts watching: from here on, interrupts are the run's. Called once,
  // before the run makes any thread of its own.
  InterruptWatch();
  // The run is over: an interrupt from here on wakes nothing, and the
  // process, about to end, ends with its own status.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Set by the first interrupt.
  const std::atomic<bool>& requested() const;
  // After one: its name ("SIGINT", "Ctrl-C") and the exit status it gives
  // (128 + the signal's number on POSIX; on Windows 130 for Ctrl-C, 149
  // for Ctrl-Break, 129 for the console closed).
  std::string name() const;
  int exit_status() const;
  // Calls `wake` (from another thread) when the first interrupt comes.
  void on_interrupt(void (*wake)(void* context), void* context);
  // The run has cleaned up: on Windows, the closing console may now end
  // the process.
  void cleaned_up();
};

}  // namespace grid2asc::platform
