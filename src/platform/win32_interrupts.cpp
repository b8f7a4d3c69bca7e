// Interrupts on Windows: a console control handler, which the system calls
// on a thread of its own. For Ctrl-C and Ctrl-Break it wakes the run and
// returns; for the console closing, the process ends as soon as the handler
// returns, so the handler waits there until the run has cleaned up.
#include <windows.h>

#include "platform/interrupt_state.h"
#include "platform/interrupts.h"

namespace grid2asc::platform {
namespace {

// The exit statuses, as a POSIX shell would show the nearest signal:
// SIGINT for Ctrl-C, SIGBREAK (21) for Ctrl-Break, SIGHUP for the close.
constexpr int STATUS_CTRL_C = 130;
constexpr int STATUS_CTRL_BREAK = 149;
constexpr int STATUS_CLOSE = 129;

HANDLE cleaned_up_event = nullptr;

int status_of(int event) {
  switch (event) {
    case CTRL_C_EVENT: return STATUS_CTRL_C;
    case CTRL_BREAK_EVENT: return STATUS_CTRL_BREAK;
    default: return STATUS_CLOSE;
  }
}

BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  if (!interrupt_state::first_interrupt(static_cast<int>(event))) {
    ::ExitProcess(static_cast<UINT>(status_of(interrupt_state::number.load())));
  }
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && cleaned_up_event != nullptr) {
    // The system ends the process when this returns: not before the
    // temporaries are gone (it allows a few seconds).
    ::WaitForSingleObject(cleaned_up_event, 4500);
  }
  return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch() {
  cleaned_up_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(on_control, TRUE);
}

std::string InterruptWatch::name() const {
  switch (interrupt_state::number.load()) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    default: return "the console closing";
  }
}

int InterruptWatch::exit_status() const { return status_of(interrupt_state::number.load()); }

void InterruptWatch::cleaned_up() {
  if (cleaned_up_event != nullptr) ::SetEvent(cleaned_up_event);
}

}  // namespace grid2asc::platform
