// What differs by system in removing a held file (removed_at_exit.h): the
// name in the system's own form, made when it is held, and its removal.
// Each system's interrupts source defines them.
#pragma once

#include <string_view>

namespace grid2asc::platform::system_removal {

// The system's form of `name`, null without memory or for a name that can
// name no file.
void* made_form(std::string_view name);
void dropped_form(void* form);
// Removes the file; safe in a signal handler.
void remove_file(const void* form);

}  // namespace grid2asc::platform::system_removal
