// The runtime a program's statements stand on: the platform, the console
// connections, the unit table and the state an error report reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "units/console.h"
#include "units/open_name.h"
#include "units/statement_kind.h"
#include "units/unit_table.h"

namespace grid2asc::units {

struct Runtime {
  explicit Runtime(platform::Platform& system) : platform(system) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  platform::Platform& platform;
  Console console;
  UnitTable units;

  // What the error report names: the operation running and its file. Both
  // names are copies: a report may come after the unit record is gone.
  StatementKind statement = StatementKind::start_up;
  OpenName current_name;  // the current unit's stored name, for the kinds other than open
  OpenName open_name;     // the open's normalised name, for open

  // The command-line arguments after the program name, and the index (from
  // 1) of the next one not yet taken by a blank file name.
  std::vector<std::string> arguments;
  std::int16_t next_argument = 1;

  void begin_statement(StatementKind kind, std::string_view name = {}) {
    statement = kind;
    current_name.set(name);
  }
};

// Memory for the runtime's records, from the platform; nullptr when none.
template <class T>
T* allocate_record(platform::Platform& system) {
  void* block = system.allocate(sizeof(T));
  return block == nullptr ? nullptr : new (block) T{};
}

template <class T>
void release_record(platform::Platform& system, T* record) {
  if (record == nullptr) return;
  record->~T();
  system.release(record);
}

}  // namespace grid2asc::units
