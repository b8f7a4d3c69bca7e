#include "batch/plan/key_table.h"

#include <algorithm>
#include <functional>

namespace grid2asc::batch {

std::uint64_t KeyTable::hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

void KeyTable::sort() { std::sort(entries_.begin(), entries_.end()); }

std::span<const KeyTable::Entry> KeyTable::candidates(std::string_view key) const {
  const std::uint64_t hash = hash_of(key);
  const auto first = std::lower_bound(entries_.begin(), entries_.end(), Entry{hash, 0});
  auto last = first;
  while (last != entries_.end() && last->hash == hash) ++last;
  return {first, last};
}

}  // namespace grid2asc::batch
