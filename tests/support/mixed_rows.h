// Rows of typical grid values for comparing a path that composes several
// fields at once with the fields one at a time: every count from 0 to 25,
// each with one value from `rare` (values the fast path leaves to another)
// at each place, and a row without one (the place past the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace grid2asc::testing {

struct MixedRow {
  std::vector<float> values;
  std::size_t rare_place;  // == values.size(): no rare value
};

inline std::vector<MixedRow> mixed_rows(std::span<const float> rare) {
  std::vector<MixedRow> rows;
  std::uint32_t state = 99;
  for (std::size_t count = 0; count <= 25; ++count) {
    for (std::size_t place = 0; place <= count; ++place) {
      MixedRow row{{}, place};
      for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245 + 12345;
        const float typical = static_cast<float>(static_cast<int>(state >> 8) - (1 << 23)) / 977.0F;
        row.values.push_back(i == place ? rare[state % rare.size()] : typical);
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

}  // namespace grid2asc::testing
