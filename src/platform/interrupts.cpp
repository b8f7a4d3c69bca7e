// What the interrupt watches of both systems do alike; the system's own part
// is in interrupts_posix.cpp and interrupts_win32.cpp.
#include "platform/interrupts.h"

#include "platform/interrupt_state.h"

namespace grid2asc::platform {

InterruptWatch::~InterruptWatch() { interrupt_state::wake.store(nullptr); }

const std::atomic<bool>& InterruptWatch::requested() const { return interrupt_state::requested; }

void InterruptWatch::on_interrupt(void (*wake)(void* context), void* context) {
  interrupt_state::wake_context.store(context);
  interrupt_state::wake.store(wake);
  if (interrupt_state::requested.load()) wake(context);
}

}  // namespace grid2asc::platform
