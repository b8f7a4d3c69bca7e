// The three field kinds of a formatted record: each turns one value into
// exactly `width` characters. Pure functions: no files, no allocation, no
// locale, no printf.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

namespace grid2asc::fields {

// A 4-byte real never shows more than this many significant digits.
inline constexpr int SIGNIFICANT_DIGIT_CAP = 7;

// Widths (1 to MAX_FIELD_WIDTH) and decimals (0 to MAX_DECIMALS) the field
// functions accept.
inline constexpr int MAX_FIELD_WIDTH = 64;
inline constexpr int MAX_DECIMALS = 20;

// `text` into `width` characters: the first `width` bytes when longer,
// right-justified behind blanks when shorter. Every byte is copied as it is,
// control bytes included. Writes exactly `width` bytes.
void format_text_field(std::span<const unsigned char> text, int width, char* out);

// Right-justified decimal ("-" before a negative value, never "+"), or
// `width` asterisks when it does not fit. Writes exactly `width` bytes.
void format_integer_field(std::int32_t value, int width, char* out);

// The fixed-point field of a 4-byte real given by its bit pattern. The exact
// value is rounded to `decimals` decimals but to no more than
// SIGNIFICANT_DIGIT_CAP significant digits, half away from zero; digits past
// the cap show 0. No 0 stands before the point (except "0." when `decimals`
// is 0), "-" only when the rounded magnitude is not 0. Asterisks when the text
// is wider than the field. Infinities give "1#INF", the NaN 0xFFC00000 gives
// "1#IND" and every other NaN "1#NAN", each followed by dots up to the width
// (a width below 5 keeps the first `width` characters). Writes exactly
// `width` bytes. Exact for every bit pattern: integer arithmetic only.
void format_fixed_field(std::uint32_t bits, int width, int decimals, char* out);

// The same, for a value at hand.
inline void format_fixed_field(float value, int width, int decimals, char* out) {
  format_fixed_field(std::bit_cast<std::uint32_t>(value), width, decimals, out);
}

}  // namespace grid2asc::fields
