// Interrupts on POSIX: the three signals are blocked in every thread and
// taken by one thread of their own with sigwait, so that what they start
// (waking the run, ending the process on a second one) runs as ordinary
// code rather than in a signal handler.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/interrupt_state.h"
#include "platform/interrupts.h"

namespace grid2asc::platform {
namespace {

sigset_t watched_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void watch() {
  const sigset_t set = watched_signals();
  for (;;) {
    int which = 0;
    if (sigwait(&set, &which) != 0) continue;
    if (!interrupt_state::first_interrupt(which)) {
      // A second interrupt while the run cleans up: the end, at once.
      _exit(128 + interrupt_state::number.load());
    }
  }
}

}  // namespace

InterruptWatch::InterruptWatch() {
  const sigset_t set = watched_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The watching thread lives as long as the process; it holds nothing.
  std::thread(watch).detach();
}

std::string InterruptWatch::name() const {
  switch (interrupt_state::number.load()) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

int InterruptWatch::exit_status() const { return 128 + interrupt_state::number.load(); }

void InterruptWatch::cleaned_up() {}

}  // namespace grid2asc::platform
