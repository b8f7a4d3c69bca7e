#include "value_pattern.h"

#include <bit>

namespace grid2asc::gridgen {

namespace {

// SplitMix64's finaliser: a fast, well-mixed 64-bit hash. Used counter-style,
// on the place of a value, so no generator state runs along the file.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::uint64_t place_hash(std::uint64_t seed, std::int64_t row, std::int32_t col) {
  std::uint64_t h = mix(seed);
  h = mix(h ^ static_cast<std::uint64_t>(row));
  h = mix(h ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(col)) << 32));
  return h;
}

std::uint32_t float_bits(double value) { return std::bit_cast<std::uint32_t>(static_cast<float>(value)); }

std::uint32_t base_value_bits(const ValuePattern& pattern, std::int64_t row, std::int32_t col,
                              std::int32_t values_per_row) {
  switch (pattern.kind) {
    case PatternKind::constant: return float_bits(pattern.base);
    case PatternKind::ramp:
      return float_bits(pattern.base + static_cast<double>(row - 1) * pattern.row_step +
                        static_cast<double>(col - 1) * pattern.col_step);
    case PatternKind::random: {
      // 53 random bits give a double in [0, 1); the float it rounds to may
      // reach `high` itself.
      const double unit = static_cast<double>(place_hash(pattern.seed, row, col) >> 11) * 0x1.0p-53;
      return float_bits(pattern.low + (pattern.high - pattern.low) * unit);
    }
    case PatternKind::random_bits:
      return static_cast<std::uint32_t>(place_hash(pattern.seed, row, col) >> 32);
    case PatternKind::bits: {
      if (pattern.bit_list.empty()) {
        return 0;
      }
      const auto per_row = static_cast<std::uint64_t>(values_per_row > 0 ? values_per_row : 0);
      const std::uint64_t index =
          static_cast<std::uint64_t>(row - 1) * per_row + static_cast<std::uint64_t>(col - 1);
      return pattern.bit_list[index % pattern.bit_list.size()];
    }
  }
  return 0;
}

}  // namespace

std::uint32_t pattern_value_bits(const ValuePattern& pattern, std::int64_t row, std::int32_t col,
                                 std::int32_t values_per_row) {
  std::uint32_t bits = base_value_bits(pattern, row, col, values_per_row);
  for (const ValueOverride& planted : pattern.overrides) {
    if (planted.row == row && planted.col == col) {
      bits = planted.bits;
    }
  }
  return bits;
}

const char* pattern_kind_name(PatternKind kind) {
  switch (kind) {
    case PatternKind::constant: return "constant";
    case PatternKind::ramp: return "ramp";
    case PatternKind::random: return "random";
    case PatternKind::random_bits: return "random_bits";
    case PatternKind::bits: return "bits";
  }
  return "?";
}

}  // namespace grid2asc::gridgen
