// Interrupts on Windows: a console control handler, which the system calls
// on a thread of its own. For Ctrl-C and Ctrl-Break it wakes the run and
// returns; for the console closing, the process ends as soon as the handler
// returns, so the handler waits there until the run has cleaned up, and
// removes what is still held if the time allowed runs out.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "platform/interrupt_state.h"
#include "platform/interrupts.h"
#include "platform/removed_at_exit.h"
#include "platform/system_removal.h"
#include "platform/win32_folders.h"
#include "platform/win32_path.h"
#include "platform/win32_utf8.h"

namespace grid2asc::platform {
namespace {

// The exit statuses, as a POSIX shell would show the nearest signal:
// SIGINT for Ctrl-C, SIGBREAK (21) for Ctrl-Break, SIGHUP for the close.
constexpr int STATUS_CTRL_C = 130;
constexpr int STATUS_CTRL_BREAK = 149;
constexpr int STATUS_CLOSE = 129;
// The system allows a closing console's handler about five seconds.
constexpr DWORD CLOSE_WAIT_MS = 4500;

HANDLE cleaned_up_event = nullptr;

int status_of(int event) {
  switch (event) {
    case CTRL_C_EVENT: return STATUS_CTRL_C;
    case CTRL_BREAK_EVENT: return STATUS_CTRL_BREAK;
    default: return STATUS_CLOSE;
  }
}

std::int64_t monotonic_now() { return static_cast<std::int64_t>(::GetTickCount64()) * 1'000'000; }

BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  const interrupt_state::Arrival arrival =
      interrupt_state::arrive(static_cast<int>(event), monotonic_now(), true);
  if (arrival == interrupt_state::Arrival::second) {
    remove_files_held_at_exit();
    interrupt_state::say_last_words();
    ::ExitProcess(static_cast<UINT>(status_of(interrupt_state::number.load())));
  }
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && cleaned_up_event != nullptr) {
    // The system ends the process when this returns: not before the
    // temporaries are gone.
    if (::WaitForSingleObject(cleaned_up_event, CLOSE_WAIT_MS) != WAIT_OBJECT_0) remove_files_held_at_exit();
  }
  return TRUE;
}

}  // namespace

namespace system_removal {

void* made_form(std::string_view name) {
  try {
    const std::optional<std::wstring> wide = wide_of_utf8<wchar_t>(name);
    if (!wide) return nullptr;
    const std::optional<std::wstring> path = verbatim_path(*wide, current_folder(), drive_folder);
    if (!path) return nullptr;
    auto* form = new wchar_t[path->size() + 1];
    std::memcpy(form, path->c_str(), (path->size() + 1) * sizeof(wchar_t));
    return form;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void dropped_form(void* form) { delete[] static_cast<wchar_t*>(form); }

void remove_file(const void* form) { ::DeleteFileW(static_cast<const wchar_t*>(form)); }

}  // namespace system_removal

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
