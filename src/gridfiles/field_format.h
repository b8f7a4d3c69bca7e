// The three field kinds of a formatted record: each turns one value into
// exactly `width` characters. Pure functions: no files, no allocation, no
// locale, no printf.
#pragma once

#include <cstdint>
#include <span>

namespace grid2asc::gridfiles {

// A 4-byte real never shows more than this many significant digits.
inline constexpr int SIGNIFICANT_DIGIT_CAP = 7;

// Widths and decimals the field functions accept.
inline constexpr int MAX_FIELD_WIDTH = 64;
inline constexpr int MAX_DECIMALS = 20;

// `text` into `width` characters: the first `width` bytes when longer,
// right-justified behind blanks when shorter. Writes exactly `width` bytes.
void format_text_field(std::span<const unsigned char> text, int width, char* out);

// Right-justified decimal, or `width` asterisks when it does not fit.
void format_integer_field(std::int32_t value, int width, char* out);

// The fixed-point field of a 4-byte real given by its bit pattern: rounded to
// `decimals` decimals but to no more than SIGNIFICANT_DIGIT_CAP significant
// digits, half away from zero; asterisks when too wide; the special-value
// texts for infinities and NaNs. Writes exactly `width` bytes.
void format_fixed_field(std::uint32_t bits, int width, int decimals, char* out);

}  // namespace grid2asc::gridfiles
