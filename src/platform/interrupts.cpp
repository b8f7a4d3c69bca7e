// What the interrupt watches of both systems do alike; the system's own part
// is in posix_interrupts.cpp and win32_interrupts.cpp.
#include "platform/interrupts.h"

#include <chrono>
#include <thread>

#include "platform/interrupt_state.h"

namespace grid2asc::platform {

InterruptWatch::~InterruptWatch() {
  on_interrupt(nullptr, nullptr, nullptr);
  on_second_interrupt(nullptr, nullptr);
}

const std::atomic<bool>& InterruptWatch::requested() const { return interrupt_state::requested; }

void InterruptWatch::on_interrupt(std::atomic<bool>* stop, void (*wake)(void* context), void* context) {
  interrupt_state::wake.store(nullptr);
  interrupt_state::stop.store(stop);
  interrupt_state::wake_context.store(context);
  interrupt_state::wake.store(wake);
  if (!interrupt_state::requested.load()) return;
  if (stop != nullptr) stop->store(true);
  if (wake != nullptr) wake(context);
}

void InterruptWatch::on_second_interrupt(void (*last_words)(void* context), void* context) {
  interrupt_state::last_words.store(nullptr);
  // Last words being said now may use what the run is about to take away:
  // the process ends after them, so the run waits for that.
  while (interrupt_state::saying_last_words.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  interrupt_state::last_words_context.store(context);
  interrupt_state::last_words.store(last_words);
}

}  // namespace grid2asc::platform
