// Waiting for an atomic value to change, on every system the program is
// built for.
//
// std::atomic::wait is the way, but GCC 12's library on Windows (mingw-w64),
// which has no futex to wait on, can miss the notify that follows a change
// and sleep for ever: its wait checks the value under a mutex that the
// notify never takes. There the wait looks again and again, yielding the
// processor and then sleeping a little between looks; a change is seen
// within about a millisecond, and no notify is needed.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace grid2asc::platform {

// Returns once `value` no longer holds `old`.
template <class T>
void wait_while_equal(const std::atomic<T>& value, T old) {
#if defined(_WIN32)
  constexpr int YIELDS = 64;
  for (int looks = 0; value.load(std::memory_order_acquire) == old; ++looks) {
    if (looks < YIELDS) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
#else
  value.wait(old, std::memory_order_acquire);
#endif
}

}  // namespace grid2asc::platform
