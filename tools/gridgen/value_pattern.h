// How the generator fills the values of the row records. Every value is a
// pure function of its place (row, column), so a file can be written record
// by record in any amount of memory and a test can name the value it expects
// at any place without building the file.
#pragma once

#include <cstdint>
#include <vector>

namespace grid2asc::gridgen {

enum class PatternKind {
  constant,     // every value is `base`
  ramp,         // base + (row - 1) * row_step + (col - 1) * col_step
  random,       // uniform in [low, high], from `seed` and the place
  random_bits,  // any of the 2^32 bit patterns, NaNs included, from `seed`
  bits,         // `bit_list` cycled over all values of the file in order
};

// One value planted at a place, after the pattern. Rows and columns count
// from 1, as the records do (row i is record i + 1).
struct ValueOverride {
  std::int64_t row = 1;
  std::int32_t col = 1;
  std::uint32_t bits = 0;
};

struct ValuePattern {
  PatternKind kind = PatternKind::constant;
  double base = 0.0;
  double row_step = 0.0;
  double col_step = 0.0;
  double low = -1000.0;
  double high = 1000.0;
  std::uint64_t seed = 1;
  std::vector<std::uint32_t> bit_list;  // empty: every value 0x00000000
  std::vector<ValueOverride> overrides;
};

// The bit pattern of the value at `row` (1-based) and `col` (1-based) of a
// file whose rows hold `values_per_row` values each. Allocates nothing.
std::uint32_t pattern_value_bits(const ValuePattern& pattern, std::int64_t row, std::int32_t col,
                                 std::int32_t values_per_row);

// The names used for the kinds in descriptions and on the command line.
const char* pattern_kind_name(PatternKind kind);

}  // namespace grid2asc::gridgen
