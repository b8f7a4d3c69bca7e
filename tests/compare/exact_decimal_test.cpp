#include "compare/exact_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace grid2asc::testing {
namespace {

using compare::exact_decimal;
using compare::EXACT_DECIMAL_SIZE;
using compare::is_rounding_tie;

std::string exact(std::uint32_t bits) {
  char text[EXACT_DECIMAL_SIZE];
  const int length = exact_decimal(bits, text);
  return std::string(text, static_cast<std::size_t>(length));
}

struct ExactExample {
  const char* label;
  std::uint32_t bits;
  const char* text;
};

TEST(ExactDecimal, GivesEveryDigitOfTheReal) {
  const ExactExample examples[] = {
      {"zero", 0x00000000, "0"},
      {"negative zero", 0x80000000, "-0"},
      {"one", 0x3F800000, "1"},
      {"-2.5", 0xC0200000, "-2.5"},
      {"0.1", 0x3DCCCCCD, "0.100000001490116119384765625"},
      {"1234.5678", 0x449A522C, "1234.56787109375"},
      {"a tie at the 7th digit", 0x449A5200, "1234.5625"},
      {"the largest below 1", 0x3F7FFFFF, "0.999999940395355224609375"},
      {"2^24", 0x4B800000, "16777216"},
      {"the largest finite", 0x7F7FFFFF, "340282346638528859811704183484516925440"},
      {"the smallest normal", 0x00800000,
       "0.0000000000000000000000000000000000000117549435082228750796873653722224567781866555677208752150"
       "87517062784172594547271728515625"},
      {"the smallest subnormal", 0x00000001,
       "0.0000000000000000000000000000000000000000000014012984643248170709237295832899161312802619418765"
       "1577175706828388979108268586060148663818836212158203125"},
      {"+infinity", 0x7F800000, "+infinity"},
      {"-infinity", 0xFF800000, "-infinity"},
      {"a quiet NaN", 0xFFC00000, "NaN"},
      {"a signaling NaN", 0x7F800001, "NaN"},
  };
  for (const ExactExample& example : examples) {
    EXPECT_EQ(exact(example.bits), example.text) << example.label;
  }
}

#if defined(__GLIBC__)
// The C library prints a double's exact expansion when asked for enough
// decimals, and widening a 4-byte real to a double changes nothing: an
// oracle that shares nothing with the limb arithmetic.
std::string library_exact(std::uint32_t bits) {
  char text[400];
  const int length =
      std::snprintf(text, sizeof text, "%.160f", static_cast<double>(std::bit_cast<float>(bits)));
  std::string digits(text, static_cast<std::size_t>(length));
  while (digits.back() == '0') digits.pop_back();
  if (digits.back() == '.') digits.pop_back();
  return digits;
}

TEST(ExactDecimal, AgreesWithTheCLibraryOnAStrideThroughEveryPattern) {
  constexpr std::uint32_t STRIDE = 65521;  // prime: every exponent and many fractions
  int checked = 0;
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFULL; bits += STRIDE) {
    const auto pattern = static_cast<std::uint32_t>(bits);
    if (((pattern >> 23) & 0xFF) == 0xFF) continue;
    ASSERT_EQ(exact(pattern), library_exact(pattern)) << std::hex << pattern;
    ++checked;
  }
  EXPECT_GT(checked, 60000);
}
#endif

TEST(ExactDecimal, FindsTheTiesThatTheFieldRoundsAwayFromZero) {
  struct Tie {
    const char* label;
    float value;
    int decimals;
    bool tie;
  };
  const Tie ties[] = {
      {"halfway at the 6th decimal", 0.0078125F, 6, true},
      {"negative, halfway at the 6th decimal", -0.0078125F, 6, true},
      {"the same value has more room with 7 decimals", 0.0078125F, 7, false},
      {"halfway at the 5th decimal", 0.015625F, 5, true},
      {"the same value, shown exactly with 6 decimals", 0.015625F, 6, false},
      {"a 5 further down is no tie", 0.0000152587890625F, 5, false},
      {"halfway at the 7th significant digit", 1234.5625F, 6, true},
      {"halfway at the 7th significant digit, 5 decimals", 1234.5625F, 5, true},
      {"not halfway", 1234.5677F, 6, false},
      {"halfway in the units", 12345675.0F, 6, true},
      {"exact, nothing to round", 2.5F, 5, false},
      {"zero", 0.0F, 6, false},
  };
  for (const Tie& tie : ties) {
    EXPECT_EQ(is_rounding_tie(std::bit_cast<std::uint32_t>(tie.value), tie.decimals), tie.tie) << tie.label;
  }
  EXPECT_FALSE(is_rounding_tie(0x7F800000, 6)) << "infinity";
  EXPECT_FALSE(is_rounding_tie(0x7FC00000, 6)) << "NaN";
}

}  // namespace
}  // namespace grid2asc::testing
