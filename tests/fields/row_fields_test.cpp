// The row fields of a line side by side (row_fields.h) against the rule
// one field at a time (format_fixed_field_general, checked against the
// oracle in field_format_test.cpp and by the sweep): the dispatching
// function, and every vector kernel this processor runs with every sample
// at every place of a block.
#include "fields/row_fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fields/fixed_field.h"
#include "support/mixed_rows.h"

namespace grid2asc::testing {
namespace {

using fields::format_row_fields;
namespace row_fields = fields::row_fields;

// Magnitudes from 10^4 up leave the kernels, as do infinities and NaNs.
constexpr std::uint32_t LEAVING_FROM = 0x461C4000;  // 10000

bool leaves(float value) { return (std::bit_cast<std::uint32_t>(value) & 0x7FFF'FFFF) >= LEAVING_FROM; }

std::string one_by_one(const float* values, std::size_t count) {
  std::string text(12 * count, '?');
  for (std::size_t i = 0; i < count; ++i)
    fields::format_fixed_field_general(std::bit_cast<std::uint32_t>(values[i]), 12, 6, text.data() + 12 * i);
  return text;
}

// Samples that matter for the field, both signs, all below 10^4: a few
// patterns around each power of ten and around halfway points at the 6th
// decimal and at the 7th significant digit, every exact halfway point
// k / 128, zeros and subnormals, and a stride through all such patterns.
std::vector<float> samples() {
  std::vector<std::uint32_t> bits;
  const auto around = [&bits](float value, int reach) {
    const auto center = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(value));
    for (std::int64_t step = -reach; step <= reach; ++step) {
      if (center + step >= 0) bits.push_back(static_cast<std::uint32_t>(center + step));
    }
  };
  for (int power = -8; power <= 4; ++power)
    around(std::strtof(("1e" + std::to_string(power)).c_str(), nullptr), 4);
  for (int power = -7; power <= 3; ++power) {
    for (const char* multiple :
         {"0", "1", "4", "9", "99", "499", "999", "1234", "31415", "99999", "999999"}) {
      around(std::strtof((std::string(multiple) + "5e" + std::to_string(power - 1)).c_str(), nullptr), 2);
    }
  }
  for (int k = 1; k < 128 * 100; ++k)
    bits.push_back(std::bit_cast<std::uint32_t>(static_cast<float>(k) / 128.0F));
  for (const std::uint32_t small : {0U, 1U, 0x7FFFFFU, 0x800000U}) bits.push_back(small);
  for (std::uint64_t pattern = 0; pattern < LEAVING_FROM; pattern += 8209)
    bits.push_back(static_cast<std::uint32_t>(pattern));
  std::vector<float> values;
  for (const std::uint32_t magnitude : bits) {
    for (const std::uint32_t sign : {0U, 0x8000'0000U}) {
      const float value = std::bit_cast<float>(magnitude | sign);
      if (!leaves(value)) values.push_back(value);
    }
  }
  return values;
}

TEST(RowFieldsTest, SameFieldsAsOneAtATime) {
  // Every count up to two lines and more, with a value that leaves the
  // kernels at each place, and without.
  const float leaving[] = {100000.0F, -10000.0F, 12345.0F, std::bit_cast<float>(0x7FC00000U), -3.0e38F};
  for (const MixedRow& row : mixed_rows(leaving)) {
    std::string text(12 * row.values.size(), '?');
    format_row_fields(row.values, text.data());
    EXPECT_EQ(text, one_by_one(row.values.data(), row.values.size()))
        << row.values.size() << " values, one leaving at " << row.rare_place;
  }
}

class RowFieldsKernelTest : public ::testing::TestWithParam<row_fields::VectorKernel> {};

TEST_P(RowFieldsKernelTest, EverySampleAtEveryPlaceOfALine) {
  const std::vector<float> values = samples();
  const std::size_t n = values.size();
  std::size_t wrong = 0;
  for (std::size_t count = 4; count <= 6; ++count) {
    for (std::size_t i = 0; i < n; ++i) {
      float line[6];
      for (std::size_t k = 0; k < count; ++k) line[k] = values[(i + k * (n / count + 1)) % n];
      std::string text(12 * count + 4, '?');
      ASSERT_TRUE(GetParam().line(std::span<const float>(line, count), text.data()));
      const std::string expected = one_by_one(line, count) + "????";
      if (text != expected && wrong++ < 5) ADD_FAILURE() << count << " values:\n" << text << "\n" << expected;
    }
  }
  EXPECT_EQ(wrong, 0U);
}

TEST_P(RowFieldsKernelTest, EverySampleAtEveryPlaceOfTwoLines) {
  const std::vector<float> values = samples();
  const std::size_t n = values.size();
  std::size_t wrong = 0;
  for (const std::size_t gap : {std::size_t{0}, std::size_t{2}, std::size_t{5}}) {
    for (std::size_t i = 0; i < n; ++i) {
      float lines[12];
      for (std::size_t k = 0; k < 12; ++k) lines[k] = values[(i + k * (n / 12 + 1)) % n];
      std::string text(144 + gap + 4, '?');
      ASSERT_TRUE(GetParam().two_lines(std::span<const float, 12>(lines, 12), gap, text.data()));
      text.replace(72, gap, gap, '.');  // the gap holds nothing of use
      const std::string expected =
          one_by_one(lines, 6) + std::string(gap, '.') + one_by_one(lines + 6, 6) + "????";
      if (text != expected && wrong++ < 5)
        ADD_FAILURE() << "gap " << gap << ":\n" << text << "\n" << expected;
    }
  }
  EXPECT_EQ(wrong, 0U);
}

TEST_P(RowFieldsKernelTest, LeavesOtherValuesAndCountsWritingNothing) {
  const float leaving[] = {10000.0F,
                           -10000.0F,
                           99999.99F,
                           std::bit_cast<float>(0x7F800000U),
                           std::bit_cast<float>(0xFFC00000U),
                           std::bit_cast<float>(0x7F800001U)};
  std::string text(160, '?');
  const std::string untouched = text;
  for (const float value : leaving) {
    for (std::size_t place = 0; place < 12; ++place) {
      float values[12] = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12};
      values[place] = value;
      EXPECT_FALSE(GetParam().two_lines(std::span<const float, 12>(values, 12), 2, text.data()));
      for (std::size_t count = 4; count <= 6; ++count) {
        if (place < count) {
          EXPECT_FALSE(GetParam().line(std::span<const float>(values, count), text.data()));
        }
      }
      EXPECT_EQ(text, untouched);
    }
  }
  const float typical[7] = {1, 2, 3, 4, 5, 6, 7};
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
    EXPECT_FALSE(GetParam().line(std::span<const float>(typical, count), text.data())) << count;
  }
  EXPECT_EQ(text, untouched);
}

// Where no kernel runs (a processor of another kind), the row fields are
// the scalar row kernel's alone.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RowFieldsKernelTest);
INSTANTIATE_TEST_SUITE_P(EveryKernelHere, RowFieldsKernelTest,
                         ::testing::ValuesIn(row_fields::vector_kernels()),
                         [](const ::testing::TestParamInfo<row_fields::VectorKernel>& kernel) {
                           return std::string(kernel.param.name);
                         });

TEST(RowFieldsTest, TwoLinesDeclinedWhereNoKernelRuns) {
  if (!row_fields::vector_kernels().empty()) GTEST_SKIP() << "a vector kernel runs here";
  const float values[12] = {};
  char text[160];
  EXPECT_FALSE(row_fields::format_two_lines(std::span<const float, 12>(values, 12), 2, text));
}

}  // namespace
}  // namespace grid2asc::testing
