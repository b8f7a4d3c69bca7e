// The open and close statements, and the closing of every unit at the end
// of the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "units/open_settings.h"

namespace grid2asc::units {

struct Runtime;
struct UnitRecord;

inline constexpr std::int64_t MAX_RECORD_LENGTH = 65530;
inline constexpr std::int64_t MAX_BLOCK_SIZE = 32256;
inline constexpr std::int64_t BLOCK_SIZE_STEP = 512;

// Connects `unit` to the named file (or, with no name, to a scratch file or
// the unit's own file) under the given settings.
void open_unit(Runtime& runtime, std::int16_t unit, std::optional<std::string_view> name,
               const OpenSettings& settings);

// Ends the connection of `unit`, keeping or deleting its file; nothing
// happens when the unit is not connected.
void close_unit(Runtime& runtime, std::int16_t unit, std::optional<CloseStatus> status = std::nullopt);

// Closes one connected unit of the table (steps shared by close, reopen and
// close all).
void close_record(Runtime& runtime, UnitRecord& record, std::optional<CloseStatus> status);

// The close of unit 0, 5 or 6 while it reaches the console: the console
// connections stay; a line pending on the unit's side is ended with CR LF.
void close_console_unit(Runtime& runtime, std::int16_t unit);

// Closes every connected unit of entries 1 to 20, in table order.
void close_all(Runtime& runtime);

// The connected unit a read or write statement works on.
UnitRecord& connected_unit(Runtime& runtime, std::int16_t unit);

}  // namespace grid2asc::units
