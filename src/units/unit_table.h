// The unit table: which unit numbers are connected, and to what.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "units/unit_record.h"

namespace grid2asc::units {

// The unit number a free entry holds; it can never be opened.
inline constexpr std::int16_t FREE_UNIT = -32768;
inline constexpr std::size_t UNIT_TABLE_SIZE = 21;  // entry 0 is the console's

inline constexpr std::int16_t CONSOLE_INPUT_UNIT = 5;
inline constexpr std::int16_t CONSOLE_OUTPUT_UNIT = 6;

// Compares two names regardless of letter case (ASCII letters only; other
// bytes must match exactly).
bool same_name(std::string_view a, std::string_view b);

class UnitTable {
 public:
  struct Entry {
    std::int16_t unit = FREE_UNIT;
    UnitRecord* record = nullptr;
  };

  // The connected record of `unit` in entries 1 to 20, or nullptr.
  UnitRecord* find(std::int16_t unit) const;
  // The first entry whose stored name equals `name` regardless of letter
  // case, searching from entry 0 (the console, "CON"); SIZE_MAX when none.
  std::size_t find_name(std::string_view name) const;
  // Puts the record into the first free entry from 1 on; false when full.
  bool insert(UnitRecord* record);
  void remove(const UnitRecord* record);
  // The record in entry `index` (1 to 20), or nullptr.
  UnitRecord* at(std::size_t index) const { return entries_[index].record; }
  const Entry& entry(std::size_t index) const { return entries_[index]; }

 private:
  std::array<Entry, UNIT_TABLE_SIZE> entries_{};
};

// Whether units 0, 5 and 6 reach the console when they are not in the table.
constexpr bool is_console_unit(std::int16_t unit) {
  return unit == 0 || unit == CONSOLE_INPUT_UNIT || unit == CONSOLE_OUTPUT_UNIT;
}

}  // namespace grid2asc::units
