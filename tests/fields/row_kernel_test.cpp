// The scalar row kernel: its digit conversion over the whole range it is
// used for, and the fields side by side against the rule one at a time.
// (The single fields are checked against the oracle in
// field_format_test.cpp and, for every bit pattern, by the sweeps.)
#include "fields/row_kernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "support/mixed_rows.h"

namespace grid2asc::testing {
namespace {

// Digit bytes of `value` the plain way, the most significant first.
std::uint64_t plain_digits(std::uint64_t value) {
  std::uint64_t bytes = 0;
  for (int i = 7; i >= 0; --i) {
    bytes |= (value % 10) << (8 * i);
    value /= 10;
  }
  return bytes;
}

TEST(EightDigitsTest, EveryValueUpToTenMillion) {
  // The rounded values the fields give: 0 to 10^7.
  std::uint64_t wrong = 0;
  std::uint64_t first_wrong = 0;
  for (std::uint64_t value = 0; value <= 10'000'000; ++value) {
    if (fields::row_kernel::eight_digits(value) != plain_digits(value)) {
      if (wrong++ == 0) first_wrong = value;
    }
  }
  EXPECT_EQ(wrong, 0U) << "first at " << first_wrong;
}

TEST(EightDigitsTest, EdgesOfTheLanes) {
  for (const std::uint64_t value : {9'999ULL, 10'000ULL, 99'999'999ULL, 12'345'678ULL, 99'990'099ULL}) {
    EXPECT_EQ(fields::row_kernel::eight_digits(value), plain_digits(value)) << value;
  }
}

std::string one_by_one(const std::vector<float>& values) {
  std::string text(12 * values.size(), '?');
  for (std::size_t i = 0; i < values.size(); ++i) {
    fields::format_fixed_field_general(std::bit_cast<std::uint32_t>(values[i]), 12, 6, text.data() + 12 * i);
  }
  return text;
}

std::string side_by_side(const std::vector<float>& values) {
  std::string text(12 * values.size(), '?');
  fields::row_kernel::format_side_by_side<6>(values, text.data());
  return text;
}

TEST(SideBySideTest, SameFieldsAsOneAtATime) {
  // Each group of six with a value that leaves the fast path at each place,
  // and counts that leave a part group.
  const float rare[] = {100000.0F, -10000.0F, std::bit_cast<float>(0x7FC00000U), 3.0e38F};
  for (const MixedRow& row : mixed_rows(rare)) {
    EXPECT_EQ(side_by_side(row.values), one_by_one(row.values))
        << row.values.size() << " values, rare one at " << row.rare_place;
  }
}

TEST(SideBySideTest, EveryPowerOfTwoAndItsNeighbours) {
  std::vector<float> values;
  for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
    for (const std::uint32_t fraction : {0U, 1U, 0x400000U, 0x7FFFFFU}) {
      for (const std::uint32_t sign : {0U, 0x80000000U}) {
        values.push_back(std::bit_cast<float>(sign | (exponent << 23) | fraction));
      }
    }
  }
  EXPECT_EQ(side_by_side(values), one_by_one(values));
}

}  // namespace
}  // namespace grid2asc::testing
