// What the interrupt watches of both systems share: the flag, the signal
// that came first and when, whom to tell. Lock-free atomics only, so that
// an interrupt taken in a signal handler may read and set them.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/interrupts.h"

namespace grid2asc::platform::interrupt_state {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<std::int64_t>::is_always_lock_free && std::atomic<void*>::is_always_lock_free);

inline std::atomic<bool> requested{false};
inline std::atomic<int> number{0};  // the signal (or console event) that came first
inline std::atomic<std::int64_t> first_at{0};  // when, on the monotonic clock in nanoseconds
inline std::atomic<std::atomic<bool>*> stop{nullptr};
inline std::atomic<void (*)(void*)> wake{nullptr};
inline std::atomic<void*> wake_context{nullptr};
inline std::atomic<void (*)(void*)> last_words{nullptr};
inline std::atomic<void*> last_words_context{nullptr};
inline std::atomic<bool> saying_last_words{false};

enum class Arrival { first, same, second };

// A signal (or console event) `which` came at `now` (nanoseconds, the
// monotonic clock): the first interrupt sets the flags and, when `may_wake`,
// wakes the run; one within SAME_INTERRUPT of the first is that one again.
inline Arrival arrive(int which, std::int64_t now, bool may_wake) {
  bool expected = false;
  if (requested.compare_exchange_strong(expected, true)) {
    number.store(which);
    first_at.store(now == 0 ? 1 : now);
    if (std::atomic<bool>* flag = stop.load()) flag->store(true);
    if (may_wake) {
      if (void (*call)(void*) = wake.load()) call(wake_context.load());
    }
    return Arrival::first;
  }
  const std::int64_t first = first_at.load();
  // The first one's time not stored yet: it is landing at this very moment.
  if (first == 0) return Arrival::same;
  const std::int64_t same = std::chrono::duration_cast<std::chrono::nanoseconds>(SAME_INTERRUPT).count();
  return now - first < same ? Arrival::same : Arrival::second;
}

// The run's last words, on a second interrupt, on the watching thread. The
// process ends after them: a run that forgets them meanwhile waits for that.
inline void say_last_words() {
  saying_last_words.store(true);
  if (void (*last)(void*) = last_words.load()) {
    try {
      last(last_words_context.load());
    } catch (...) {
      // Nothing more can be said; the process ends all the same.
    }
  }
}

}  // namespace grid2asc::platform::interrupt_state
