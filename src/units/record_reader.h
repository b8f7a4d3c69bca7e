// Reading one record of a direct-access unit by its number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace grid2asc::units {

struct Runtime;

// One place a record read stores bytes in: `size` bytes at `data`.
struct Destination {
  void* data;
  std::size_t size;
};

// Fills the destinations, in order, with consecutive bytes of record
// `record_number`, starting at its first byte, and passes over the rest of
// the record. The whole record must be in the file.
void read_record(Runtime& runtime, std::int16_t unit, std::int64_t record_number,
                 std::span<const Destination> destinations);

}  // namespace grid2asc::units
