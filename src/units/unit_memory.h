// Making and discarding unit records with their stored name and buffer.
#pragma once

#include <cstddef>
#include <string_view>

namespace grid2asc::units {

struct Runtime;
struct UnitRecord;

// A new record holding a copy of `name` and a buffer of `buffer_size`
// bytes; raises the no-memory failure when any of them cannot be had.
UnitRecord* make_unit_record(Runtime& runtime, std::string_view name, std::size_t buffer_size);
void discard_unit_record(Runtime& runtime, UnitRecord* record);

}  // namespace grid2asc::units
