#include "units/unit_table.h"

#include "units/console.h"

namespace grid2asc::units {
namespace {

unsigned char fold(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

UnitRecord* UnitTable::find(std::int16_t unit) const {
  if (unit == FREE_UNIT) return nullptr;
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].record != nullptr && entries_[i].unit == unit) return entries_[i].record;
  }
  return nullptr;
}

std::size_t UnitTable::find_name(std::string_view name) const {
  if (same_name(name, CONSOLE_NAME)) return 0;
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].record != nullptr && same_name(entries_[i].record->stored_name(), name)) return i;
  }
  return SIZE_MAX;
}

bool UnitTable::insert(UnitRecord* record) {
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].record == nullptr) {
      entries_[i] = Entry{record->unit, record};
      return true;
    }
  }
  return false;
}

void UnitTable::remove(const UnitRecord* record) {
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].record == record) entries_[i] = Entry{};
  }
}

}  // namespace grid2asc::units
