#include "fields/field_format.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fields/fixed_field.h"
#include "long/fixed_field_oracle.h"

namespace grid2asc::testing {
namespace {

using fields::format_fixed_field;
using fields::format_integer_field;
using fields::format_text_field;

std::string fixed(std::uint32_t bits, int width, int decimals) {
  std::string field(static_cast<std::size_t>(width), '?');
  format_fixed_field(bits, width, decimals, field.data());
  return field;
}

std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }

// ---------------------------------------------------------------------------
// The fixed-point field in the two layouts: width 12 with 6 and 5 decimals.

struct FixedExample {
  const char* label;
  std::uint32_t bits;
  const char* six_decimals;
  const char* five_decimals;
};

const FixedExample FIXED_EXAMPLES[] = {
    {"zero", bits_of(0.0F), "     .000000", "      .00000"},
    {"negative zero", bits_of(-0.0F), "     .000000", "      .00000"},
    {"one half", bits_of(0.5F), "     .500000", "      .50000"},
    {"minus one half", bits_of(-0.5F), "    -.500000", "     -.50000"},
    {"one", bits_of(1.0F), "    1.000000", "     1.00000"},
    {"0.1 above its decimal", bits_of(0.1F), "     .100000", "      .10000"},
    {"pi", bits_of(3.14159265F), "    3.141593", "     3.14159"},
    {"halfway at the 6th decimal", bits_of(0.0078125F), "     .007813", "      .00781"},
    {"halfway at the 7th digit", bits_of(1234.5625F), " 1234.563000", "  1234.56300"},
    {"zeros past the 7th digit", bits_of(1234.5678F), " 1234.568000", "  1234.56800"},
    {"7 digits of a 5-digit integer part", bits_of(12345.678F), "12345.680000", " 12345.68000"},
    {"largest below 10", 0x411FFFFF, "    9.999999", "    10.00000"},
    {"-4e-7 shows no sign", bits_of(-0.0000004F), "     .000000", "      .00000"},
    {"6e-7", bits_of(0.0000006F), "     .000001", "      .00000"},
    {"-6e-7", bits_of(-0.0000006F), "    -.000001", "      .00000"},
    {"-6e-6", bits_of(-0.000006F), "    -.000006", "     -.00001"},
    {"largest below 100000", bits_of(99999.99F), "99999.990000", " 99999.99000"},
    {"-9999.999", bits_of(-9999.999F), "-9999.999000", " -9999.99900"},
    {"-10000", bits_of(-10000.0F), "************", "-10000.00000"},
    {"123456.7", bits_of(123456.7F), "************", "123456.70000"},
    {"999999.9375", bits_of(999999.9375F), "************", "999999.90000"},
    {"one million", bits_of(1000000.0F), "************", "************"},
    {"smallest subnormal", 0x00000001, "     .000000", "      .00000"},
    {"+infinity", 0x7F800000, "1#INF.......", "1#INF......."},
    {"-infinity", 0xFF800000, "1#INF.......", "1#INF......."},
    {"quiet NaN", 0x7FC00000, "1#NAN.......", "1#NAN......."},
    {"the indefinite NaN", 0xFFC00000, "1#IND.......", "1#IND......."},
    // Edge cases beside the examples.
    {"largest below 1 carries", 0x3F7FFFFF, "    1.000000", "     1.00000"},
    {"100000", bits_of(100000.0F), "************", "100000.00000"},
    {"-0.000004 with 5 decimals", bits_of(-0.000004F), "    -.000004", "      .00000"},
    {"NaN beside the indefinite one", 0xFFC00001, "1#NAN.......", "1#NAN......."},
    {"signaling NaN", 0x7F800001, "1#NAN.......", "1#NAN......."},
    {"negative signaling NaN", 0xFF800001, "1#NAN.......", "1#NAN......."},
    {"largest subnormal", 0x007FFFFF, "     .000000", "      .00000"},
    {"largest finite", 0x7F7FFFFF, "************", "************"},
};

TEST(FixedFieldTest, WorkedExamplesInTheTwoLayouts) {
  for (const auto& example : FIXED_EXAMPLES) {
    EXPECT_EQ(fixed(example.bits, 12, 6), example.six_decimals) << example.label;
    EXPECT_EQ(fixed(example.bits, 12, 5), example.five_decimals) << example.label;
  }
}

TEST(FixedFieldTest, WorkedExamplesInTheTwoLayoutsByTheRule) {
  for (const auto& example : FIXED_EXAMPLES) {
    std::string field(12, '?');
    fields::format_fixed_field_general(example.bits, 12, 6, field.data());
    EXPECT_EQ(field, example.six_decimals) << example.label;
    fields::format_fixed_field_general(example.bits, 12, 5, field.data());
    EXPECT_EQ(field, example.five_decimals) << example.label;
  }
}

TEST(FixedFieldTest, FloatOverloadTakesTheValuesBits) {
  std::array<char, 12> field{};
  format_fixed_field(-1234.5625F, 12, 6, field.data());
  EXPECT_EQ(std::string(field.data(), field.size()), "-1234.563000");
}

struct GeneralExample {
  const char* label;
  std::uint32_t bits;
  int width;
  int decimals;
  const char* field;
};

const GeneralExample GENERAL_EXAMPLES[] = {
    {"no decimals: a lone 0 before the point", bits_of(0.0F), 3, 0, " 0."},
    {"no decimals: halfway rounds away from zero", bits_of(2.5F), 3, 0, " 3."},
    {"no decimals: -0.5 rounds to -1", bits_of(-0.5F), 3, 0, "-1."},
    {"no decimals: -0.4 rounds to 0 without sign", bits_of(-0.4F), 3, 0, " 0."},
    {"point and decimals wider than the field", bits_of(0.0F), 6, 6, "******"},
    {"exactly as wide as the field", bits_of(-0.25F), 4, 2, "-.25"},
    {"one character too wide", bits_of(-0.25F), 3, 2, "***"},
    {"special text cut to a narrow field", 0x7F800000, 3, 2, "1#I"},
    {"special text in a field of 5", 0xFFC00000, 5, 2, "1#IND"},
    {"special text in a wide field", 0x7FC00000, 8, 0, "1#NAN..."},
    {"7 digits, then zeros up to the point", bits_of(123456789.0F), 20, 3, "       123456800.000"},
    {"rounds up to the 20th decimal", bits_of(1e-20F), 22, 20, " .00000000000000000001"},
    {"below half of the 20th decimal", bits_of(4e-21F), 22, 20, " .00000000000000000000"},
    {"largest finite in the widest field", 0xFF7FFFFF, 64, 20,
     "   -340282300000000000000000000000000000000.00000000000000000000"},
    {"largest finite, no decimals", 0x7F7FFFFF, 40, 0, "340282300000000000000000000000000000000."},
    {"largest finite, one character short", 0x7F7FFFFF, 39, 0, "***************************************"},
};

TEST(FixedFieldTest, OtherWidthsAndDecimals) {
  for (const auto& example : GENERAL_EXAMPLES) {
    EXPECT_EQ(fixed(example.bits, example.width, example.decimals), example.field) << example.label;
  }
}

// ---------------------------------------------------------------------------
// The oracle itself: the expansion it starts from must be the exact one.

std::string digits_of(const DecimalExpansion& expansion) {
  return std::string(expansion.digits.data(), static_cast<std::size_t>(expansion.length));
}

TEST(FixedFieldOracleTest, ExpansionIsExact) {
  const auto tenth = exact_expansion(bits_of(0.1F));
  EXPECT_EQ(digits_of(tenth), "0100000001490116119384765625");
  EXPECT_EQ(tenth.integer_digits, 1);

  const auto smallest = exact_expansion(0x00000001);  // 2^-149: 149 decimals
  EXPECT_EQ(smallest.length, 150);
  EXPECT_EQ(digits_of(smallest).substr(0, 46), std::string(45, '0') + "1");
  EXPECT_EQ(digits_of(smallest).substr(138), "212158203125");

  const auto largest = exact_expansion(0x7F7FFFFF);
  EXPECT_EQ(digits_of(largest), "340282346638528859811704183484516925440");
  EXPECT_EQ(largest.integer_digits, 39);
}

// The rounding starts from an estimate of the decimal exponent that must
// never exceed the true one (the result would lose digits) and should be at
// most one below it (more costs divisions). Every power of two a 4-byte real
// holds, from 2^-149 to 2^127, against its exact expansion.
TEST(FixedFieldOracleTest, DecimalExponentEstimateOfEveryPowerOfTwo) {
  for (int b = -149; b <= 127; ++b) {
    const std::uint32_t bits =
        b >= -126 ? static_cast<std::uint32_t>(b + 127) << 23 : std::uint32_t{1} << (b + 149);
    const auto expansion = exact_expansion(bits);
    int first = 0;
    while (expansion.digits[first] == '0') ++first;
    const int exponent = expansion.integer_digits - first;  // 10^(e-1) <= 2^b < 10^e
    const int estimate = fields::floor_log10_of_power_of_two_lower(b) + 1;
    EXPECT_LE(estimate, exponent) << "2^" << b;
    EXPECT_GE(estimate, exponent - 1) << "2^" << b;
  }
}

// ---------------------------------------------------------------------------
// Sampled comparison with the oracle.

// The field settings checked on every sample: the two layouts first, then
// widths and decimals that reach the other paths (no decimals, more decimals
// than 64 bits hold, fields wide enough for the largest values).
struct FieldSetting {
  int width;
  int decimals;
};

constexpr FieldSetting LAYOUT_SETTINGS[] = {{12, 6}, {12, 5}};
constexpr FieldSetting OTHER_SETTINGS[] = {{1, 0},   {4, 0},  {7, 2},  {20, 10}, {30, 17}, {30, 18},
                                           {45, 20}, {64, 0}, {64, 9}, {64, 20}, {48, 1}};

class OracleComparison {
 public:
  // The field function, and the rule it takes beside the row kernel.
  void check(std::uint32_t bits, FieldSetting setting) {
    ++checked_;
    const std::string expected = oracle_fixed_field(bits, setting.width, setting.decimals);
    std::string by_rule(static_cast<std::size_t>(setting.width), '?');
    fields::format_fixed_field_general(bits, setting.width, setting.decimals, by_rule.data());
    for (const std::string& actual : {fixed(bits, setting.width, setting.decimals), by_rule}) {
      if (expected != actual && mismatches_.size() < 10) {
        char line[200];
        std::snprintf(line, sizeof line, "bits %08X width %d decimals %d: got \"%s\", want \"%s\"",
                      static_cast<unsigned>(bits), setting.width, setting.decimals, actual.c_str(),
                      expected.c_str());
        mismatches_.emplace_back(line);
      }
    }
  }

  void check_all_settings(std::uint32_t bits) {
    for (auto setting : LAYOUT_SETTINGS) check(bits, setting);
    for (auto setting : OTHER_SETTINGS) check(bits, setting);
  }

  // The magnitude given and up to `reach` patterns on either side, with both
  // signs; patterns outside the finite range are left out.
  void check_neighbourhood(std::uint32_t magnitude, int reach) {
    for (int step = -reach; step <= reach; ++step) {
      const std::int64_t neighbour = std::int64_t{magnitude} + step;
      if (neighbour < 0 || neighbour > 0x7F7FFFFF) continue;
      const auto bits = static_cast<std::uint32_t>(neighbour);
      check_all_settings(bits);
      check_all_settings(bits | 0x80000000U);
    }
  }

  void expect_none() const {
    EXPECT_GT(checked_, 0);
    for (const auto& mismatch : mismatches_) ADD_FAILURE() << mismatch;
  }

 private:
  long checked_ = 0;
  std::vector<std::string> mismatches_;
};

// The 4-byte real nearest to the decimal text (the C library reads it
// correctly rounded), as a bit pattern.
std::uint32_t nearest(const char* text) { return bits_of(std::strtof(text, nullptr)); }

TEST(FixedFieldOracleTest, AroundEveryPowerOfTen) {
  OracleComparison comparison;
  for (int power = -45; power <= 38; ++power) {
    const std::string text = "1e" + std::to_string(power);
    comparison.check_neighbourhood(nearest(text.c_str()), 6);
  }
  comparison.expect_none();
}

// Halfway points (j + 1/2) x 10^p, each written as (10 j + 5) x 10^(p-1): at
// the 5th and 6th decimal, at the 7th significant digit of larger values, and
// just below a power of ten, where the rounding carries.
TEST(FixedFieldOracleTest, AroundRoundingBoundaries) {
  const std::vector<std::string> multiples = {
      "0",       "1",       "2",       "4",       "9",       "12",      "99",      "499",
      "999",     "1234",    "9999",    "31415",   "99999",   "123456",  "999999",  "1234567",
      "5000000", "8388607", "9999998", "9999999", "1000000", "4194303", "2718281", "6543210"};
  OracleComparison comparison;
  for (int power = -20; power <= 32; ++power) {
    for (const auto& multiple : multiples) {
      const std::string text = multiple + "5e" + std::to_string(power - 1);
      comparison.check_neighbourhood(nearest(text.c_str()), 3);
    }
  }
  comparison.expect_none();
}

// Every multiple of 1/128 below 100: all the halfway points at the 6th
// decimal (odd multiples of 1/128) and at the 5th (odd multiples of 1/64)
// that a 4-byte real holds exactly in that range.
TEST(FixedFieldOracleTest, ExactHalfwayPoints) {
  OracleComparison comparison;
  for (int k = 1; k < 128 * 100; ++k) {
    const float value = static_cast<float>(k) / 128.0F;
    for (auto setting : LAYOUT_SETTINGS) {
      comparison.check(bits_of(value), setting);
      comparison.check(bits_of(-value), setting);
    }
  }
  comparison.expect_none();
}

// A fixed stride through all 2^32 patterns: every sign, exponent and fraction
// region, specials included. The layouts on every pattern, and one of the
// other settings in turn.
TEST(FixedFieldOracleTest, StrideThroughAllPatterns) {
  constexpr std::uint64_t STRIDE = 8209;  // odd, so the low bits vary too
  OracleComparison comparison;
  std::size_t turn = 0;
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFULL; bits += STRIDE) {
    const auto pattern = static_cast<std::uint32_t>(bits);
    for (auto setting : LAYOUT_SETTINGS) comparison.check(pattern, setting);
    comparison.check(pattern, OTHER_SETTINGS[turn++ % std::size(OTHER_SETTINGS)]);
  }
  comparison.expect_none();
}

// Random patterns against random settings across the whole accepted range.
TEST(FixedFieldOracleTest, RandomWidthsAndDecimals) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> width(1, fields::MAX_FIELD_WIDTH);
  std::uniform_int_distribution<int> decimals(0, fields::MAX_DECIMALS);
  OracleComparison comparison;
  for (int i = 0; i < 100'000; ++i) {
    comparison.check(static_cast<std::uint32_t>(random()), {width(random), decimals(random)});
  }
  comparison.expect_none();
}

// ---------------------------------------------------------------------------
// The integer field.

struct IntegerExample {
  std::int32_t value;
  int width;
  const char* field;
};

const IntegerExample INTEGER_EXAMPLES[] = {
    {0, 4, "   0"},
    {461, 4, " 461"},
    {-5, 4, "  -5"},
    {9999, 4, "9999"},
    {-999, 4, "-999"},
    {-1000, 4, "****"},
    {10000, 4, "****"},
    {INT_MIN, 4, "****"},
    {INT_MAX, 4, "****"},
    {INT_MIN, 11, "-2147483648"},
    {INT_MIN, 10, "**********"},
    {INT_MAX, 12, "  2147483647"},
    {-7, 2, "-7"},
    {-7, 1, "*"},
    {1234567890, 10, "1234567890"},
};

TEST(IntegerFieldTest, RightJustifiedOrAsterisks) {
  for (const auto& example : INTEGER_EXAMPLES) {
    std::string field(static_cast<std::size_t>(example.width), '?');
    format_integer_field(example.value, example.width, field.data());
    EXPECT_EQ(field, example.field) << example.value << " in width " << example.width;
  }
}

// ---------------------------------------------------------------------------
// The text field.

std::string text_field(const std::string& text, int width) {
  std::string field(static_cast<std::size_t>(width) + 1, '?');  // one guard byte
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  format_text_field({bytes, text.size()}, width, field.data());
  EXPECT_EQ(field.back(), '?') << "wrote past the field";
  field.pop_back();
  return field;
}

TEST(TextFieldTest, TakesTheBytesAsTheyFit) {
  EXPECT_EQ(text_field("KOLBANDE", 8), "KOLBANDE");     // as long as the field
  EXPECT_EQ(text_field("KOLBANDE.94", 8), "KOLBANDE");  // longer: the first bytes
  EXPECT_EQ(text_field("GRID", 8), "    GRID");         // shorter: blanks first
  EXPECT_EQ(text_field("", 3), "   ");
}

TEST(TextFieldTest, CopiesControlBytesUnchanged) {
  std::string ident(56, 'x');
  ident[0] = '\r';
  ident[1] = '\n';
  ident[20] = '\0';
  ident[54] = '\x1A';
  ident[55] = '\xFF';
  EXPECT_EQ(text_field(ident, 56), ident);
}

}  // namespace
}  // namespace grid2asc::testing
