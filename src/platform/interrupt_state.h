// What the interrupt watches of both systems share: the flag, the signal
// that came, and whom to wake.
#pragma once

#include <atomic>

namespace grid2asc::platform::interrupt_state {

inline std::atomic<bool> requested{false};
inline std::atomic<int> number{0};  // the signal (or console event) that came first
inline std::atomic<void (*)(void*)> wake{nullptr};
inline std::atomic<void*> wake_context{nullptr};

// The first interrupt: sets the flag and wakes the run. True for the first.
inline bool first_interrupt(int which) {
  bool expected = false;
  if (!requested.compare_exchange_strong(expected, true)) return false;
  number.store(which);
  if (void (*call)(void*) = wake.load()) call(wake_context.load());
  return true;
}

}  // namespace grid2asc::platform::interrupt_state
