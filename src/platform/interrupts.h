// Interrupts of a run: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl-C,
// Ctrl-Break and the closing of the console on Windows. The first one sets
// the run's flag, which the conversions see at their next write, so that
// each removes its temporary file and the run ends with a line saying what
// was done.
//
// Signals that come together are one interrupt: closing a terminal sends
// SIGHUP twice a fraction of a millisecond apart, the end of a login SIGTERM
// and then SIGHUP. Only one that comes at least SAME_INTERRUPT after the
// first is a second interrupt, which ends the process at once: every file
// held by a FileRemovedAtExit (the temporaries of the files under way) is
// removed first, the run's last words (its report's summary) are said where
// they can be, and the process ends with the first interrupt's status.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace grid2asc::platform {

inline constexpr std::chrono::milliseconds SAME_INTERRUPT{1000};

class InterruptWatch {
 public:
  // Starts watching: from here on, interrupts are the run's. Called once,
  // before the run makes any thread of its own. Never fails: where no thread
  // can be made to watch, the interrupts are taken where they land, and
  // only what is safe there is done (the flag set; on a second interrupt,
  // the held files removed and the process ended, without last words).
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
  // The first interrupt sets `stop` and then calls `wake` (from another
  // thread, where one watches); null for both forgets the run's. An
  // interrupt that came before is passed on at once.
  void on_interrupt(std::atomic<bool>* stop, void (*wake)(void* context), void* context);
  // `last_words` is called on a second interrupt, after the held files are
  // removed and before the process ends, on the watching thread (never
  // where the interrupt landed on a thread of the run); null forgets it.
  void on_second_interrupt(void (*last_words)(void* context), void* context);
  // The run has cleaned up: on Windows, the closing console may now end
  // the process.
  void cleaned_up();
};

}  // namespace grid2asc::platform
