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

// Every count of lines up to nine (the kernels take some at once, and the
// rest one by one), with the gaps the row writer and others leave.
TEST_P(RowFieldsKernelTest, SamplesAtEveryPlaceOfWholeLines) {
  const std::vector<float> values = samples();
  const std::size_t n = values.size();
  std::size_t wrong = 0;
  for (const std::size_t gap : {std::size_t{0}, std::size_t{2}, std::size_t{5}}) {
    for (std::size_t count = 0; count <= 9; ++count) {
      for (std::size_t i = 0; i < n; i += 4 * (count + 1)) {
        std::vector<float> lines(6 * count + 5);  // and a part line, which stays out
        for (std::size_t k = 0; k < lines.size(); ++k) lines[k] = values[(i + k * (n / 54 + 1)) % n];
        const std::size_t size = count == 0 ? 0 : (72 + gap) * count - gap;
        std::string text(size + 4, '?');
        ASSERT_EQ(GetParam().lines(lines, gap, text.data()), count);
        std::string expected;
        for (std::size_t line = 0; line < count; ++line) {
          if (line != 0) {
            text.replace(expected.size(), gap, gap, '.');  // the gaps hold nothing of use
            expected.append(gap, '.');
          }
          expected += one_by_one(lines.data() + 6 * line, 6);
        }
        expected += "????";
        if (text != expected && wrong++ < 5)
          ADD_FAILURE() << count << " lines, gap " << gap << ":\n" << text << "\n" << expected;
      }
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
  for (const float value : leaving) {
    for (std::size_t place = 0; place < 6; ++place) {
      std::string text(80, '?');
      const std::string untouched = text;
      float values[6] = {1, -2, 3, -4, 5, -6};
      values[place] = value;
      for (std::size_t count = 4; count <= 6; ++count) {
        if (place < count) {
          EXPECT_FALSE(GetParam().line(std::span<const float>(values, count), text.data()));
        }
      }
      EXPECT_EQ(text, untouched);
    }
  }
  const float typical[7] = {1, 2, 3, 4, 5, 6, 7};
  std::string text(100, '?');
  const std::string untouched = text;
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
    EXPECT_FALSE(GetParam().line(std::span<const float>(typical, count), text.data())) << count;
  }
  EXPECT_EQ(text, untouched);
}

// Whole lines stop before the first line with a value that leaves, each
// line before it written, wherever that line falls among those the kernel
// takes at once; lines after it are not written.
TEST_P(RowFieldsKernelTest, WholeLinesStopBeforeALineThatLeaves) {
  constexpr std::size_t LINES = 9;
  for (const float value : {-10000.0F, std::bit_cast<float>(0xFFC00000U)}) {
    for (std::size_t place = 0; place < 6 * LINES; ++place) {
      std::vector<float> values(6 * LINES);
      for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k) * 1.25F - 20.0F;
      values[place] = value;
      const std::size_t before = place / 6;
      std::string text(76 * LINES, '?');
      ASSERT_EQ(GetParam().lines(values, 4, text.data()), before) << place;
      for (std::size_t line = 0; line < before; ++line) {
        EXPECT_EQ(text.substr(76 * line, 72), one_by_one(values.data() + 6 * line, 6)) << place;
      }
      const std::size_t after = 76 * (before + 1) - 4;  // the end of the line that leaves
      EXPECT_EQ(text.substr(after), std::string(text.size() - after, '?')) << place;
    }
  }
}

// Where no kernel runs (a processor of another kind), the row fields are
// the scalar row kernel's alone.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RowFieldsKernelTest);
INSTANTIATE_TEST_SUITE_P(EveryKernelHere, RowFieldsKernelTest,
                         ::testing::ValuesIn(row_fields::vector_kernels()),
                         [](const ::testing::TestParamInfo<row_fields::VectorKernel>& kernel) {
                           return std::string(kernel.param.name);
                         });

TEST(RowFieldsTest, WholeLinesDeclinedWhereNoKernelRuns) {
  if (!row_fields::vector_kernels().empty()) GTEST_SKIP() << "a vector kernel runs here";
  const float values[12] = {};
  char text[160];
  EXPECT_EQ(row_fields::format_lines(values, 2, text), 0U);
}

}  // namespace
}  // namespace grid2asc::testing
