// Interrupts on POSIX: the three signals are blocked in every thread and
// taken by one thread of their own with sigwait, so that what they start
// (waking the run, its last words on a second one) runs as ordinary code
// rather than in a signal handler. Where that thread cannot be made (a
// thread limit, too little address space), a handler takes them wherever
// they land and does only what is safe there.
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/interrupt_state.h"
#include "platform/interrupts.h"
#include "platform/removed_at_exit.h"
#include "platform/system_removal.h"

namespace grid2asc::platform {
namespace {

// The watching thread needs little: it waits, and on a second interrupt
// removes names and writes a line or two.
constexpr std::size_t WATCH_STACK = 256 * 1024;

sigset_t watched_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

std::int64_t monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// What the process does on a second interrupt may wait on the system (a
// report on a share that hangs, a pipe nobody empties): it ends after this
// many seconds whatever.
constexpr unsigned END_AT_MOST_SECONDS = 2;

[[noreturn]] void end_at_once() { _exit(128 + interrupt_state::number.load()); }

void end_now(int) { end_at_once(); }

// From here on the process ends within END_AT_MOST_SECONDS: SIGALRM, which
// no thread blocks, ends it with the first interrupt's status.
void end_soon() {
  struct sigaction action {};
  action.sa_handler = end_now;
  sigaction(SIGALRM, &action, nullptr);
  alarm(END_AT_MOST_SECONDS);
}

void* watch(void*) {
  const sigset_t set = watched_signals();
  for (;;) {
    int which = 0;
    if (sigwait(&set, &which) != 0) continue;
    if (interrupt_state::arrive(which, monotonic_now(), true) != interrupt_state::Arrival::second) continue;
    // A second interrupt while the run cleans up: the end, at once.
    end_soon();
    remove_files_held_at_exit();
    interrupt_state::say_last_words();
    end_at_once();
  }
}

// No thread to watch: the interrupt is taken on whatever thread it lands.
void on_signal(int which) {
  const int saved_errno = errno;
  if (interrupt_state::arrive(which, monotonic_now(), false) == interrupt_state::Arrival::second) {
    remove_files_held_at_exit();
    end_at_once();
  }
  errno = saved_errno;
}

bool start_watching_thread() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, WATCH_STACK);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread{};
  // The watching thread lives as long as the process; it holds nothing.
  const bool started = pthread_create(&thread, &attributes, watch, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

void take_where_they_land() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_mask = watched_signals();
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

namespace system_removal {

void* made_form(std::string_view name) {
  char* form = new (std::nothrow) char[name.size() + 1];
  if (form == nullptr) return nullptr;
  std::memcpy(form, name.data(), name.size());
  form[name.size()] = '\0';
  return form;
}

void dropped_form(void* form) { delete[] static_cast<char*>(form); }

void remove_file(const void* form) { unlink(static_cast<const char*>(form)); }

}  // namespace system_removal

InterruptWatch::InterruptWatch() {
  const sigset_t set = watched_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (start_watching_thread()) return;
  take_where_they_land();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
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
