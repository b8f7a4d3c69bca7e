// An independent model of the fixed-point field, for checking the real one.
//
// It shares nothing with the production method: the C library writes the
// complete decimal expansion of the value (the 4-byte real widened to an
// 8-byte one, which is exact, printed with as many decimals as it has
// fraction bits, so nothing is rounded), and the rounding, the significant
// digit cap and the layout of the field are then done on that string of
// digits, the way one would do them by hand.
//
// Used by the sampled unit test and by the exhaustive sweep.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace grid2asc::testing {

inline constexpr int ORACLE_DIGIT_CAP = 7;

// The exact decimal expansion of a finite, non-negative 4-byte real: all of
// its digits with the point left out, `integer_digits` of them before the
// point (at least one: the C library writes "0.…" below 1).
struct DecimalExpansion {
  std::array<char, 200> digits;
  int length;
  int integer_digits;
};

// Bits with the sign bit clear and a finite value.
inline DecimalExpansion exact_expansion(std::uint32_t magnitude_bits) {
  const int biased_exponent = static_cast<int>((magnitude_bits >> 23) & 0xFF);
  // A value m x 2^q with q < 0 has exactly -q digits after the point.
  const int fraction_digits = std::max(0, 150 - std::max(biased_exponent, 1));
  const double value = std::bit_cast<float>(magnitude_bits);
  std::array<char, 200> text{};
  const int written = std::snprintf(text.data(), text.size(), "%.*f", fraction_digits, value);
  DecimalExpansion expansion{};
  expansion.length = 0;
  expansion.integer_digits = -1;
  for (int i = 0; i < written; ++i) {
    if (text[i] == '.') {
      expansion.integer_digits = expansion.length;
    } else {
      expansion.digits[expansion.length++] = text[i];
    }
  }
  if (expansion.integer_digits < 0) expansion.integer_digits = expansion.length;
  return expansion;
}

// Writes `width` characters: the special text for an infinity or NaN.
inline bool oracle_special(std::uint32_t bits, int width, char* out) {
  if (((bits >> 23) & 0xFF) != 0xFF) return false;
  const char* text = (bits & 0x7FFFFF) == 0 ? "1#INF" : bits == 0xFFC00000 ? "1#IND" : "1#NAN";
  for (int i = 0; i < width; ++i) out[i] = i < 5 ? text[i] : '.';
  return true;
}

// Writes the `width` characters of the field for the value whose magnitude
// has the expansion given and whose sign bit is `negative`.
inline void oracle_fixed_field(const DecimalExpansion& expansion, bool negative, int width, int decimals,
                               char* out) {
  const char* digits = expansion.digits.data();
  const int length = expansion.length;
  int point = expansion.integer_digits;

  // Rounded digits, one per decimal place down to the last decimal shown,
  // with one spare place in front for a carry.
  std::array<char, 260> rounded;
  const int places = point + decimals;
  std::fill(rounded.begin(), rounded.begin() + places + 1, '0');
  char* places_from = rounded.data() + 1;

  int first = 0;
  while (first < length && digits[first] == '0') ++first;
  bool zero = true;
  if (first < length) {
    const int exponent = point - first;  // 10^(e-1) <= v < 10^e
    const int significant = std::min(decimals + exponent, ORACLE_DIGIT_CAP);
    if (significant >= 0) {
      const int kept = first + significant;  // digits [0, kept) stay
      for (int i = 0; i < kept; ++i) places_from[i] = i < length ? digits[i] : '0';
      // Half away from zero: the first digit dropped decides alone.
      if (kept < length && digits[kept] >= '5') {
        int i = kept - 1;
        while (places_from[i] == '9') places_from[i--] = '0';
        ++places_from[i];  // may reach the spare place in front
      }
      for (int i = -1; i < places; ++i) {
        if (places_from[i] != '0') zero = false;
      }
    }
  }
  int lead = -1;  // first integer place shown
  while (lead < point && places_from[lead] == '0') ++lead;

  std::array<char, 300> text;
  int size = 0;
  if (negative && !zero) text[size++] = '-';
  for (int i = lead; i < point; ++i) text[size++] = places_from[i];
  if (lead == point && decimals == 0) text[size++] = '0';
  text[size++] = '.';
  for (int i = point; i < point + decimals; ++i) text[size++] = places_from[i];

  if (size > width) {
    std::memset(out, '*', static_cast<std::size_t>(width));
  } else {
    const int blanks = width - size;
    std::memset(out, ' ', static_cast<std::size_t>(blanks));
    std::memcpy(out + blanks, text.data(), static_cast<std::size_t>(size));
  }
}

// The whole field for a bit pattern.
inline std::string oracle_fixed_field(std::uint32_t bits, int width, int decimals) {
  std::string field(static_cast<std::size_t>(width), '?');
  if (!oracle_special(bits, width, field.data())) {
    oracle_fixed_field(exact_expansion(bits & 0x7FFFFFFF), (bits >> 31) != 0, width, decimals, field.data());
  }
  return field;
}

}  // namespace grid2asc::testing
