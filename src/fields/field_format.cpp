#include "fields/field_format.h"

#include <cstdint>
#include <string_view>

#include "fields/decimal_digits.h"
#include "fields/fixed_field.h"
#include "fields/padding.h"
#include "fields/row_kernel.h"

namespace grid2asc::fields {

void format_text_field(std::span<const unsigned char> text, int width, char* out) {
  write_padded(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), width, TEXT_PADDING,
               out);
}

void format_integer_field(std::int32_t value, int width, char* out) {
  const bool negative = value < 0;
  // The magnitude in 32 unsigned bits holds even that of the most negative
  // int32.
  const std::uint32_t magnitude =
      negative ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  char text[powers_below_bits(10, 32) + 1];  // the digits of any 32 bits and a sign
  char* const end = text + sizeof text;
  char* cursor = put_digits(magnitude, magnitude != 0 ? decimal_length(magnitude) : 1, end);
  if (negative) *--cursor = '-';
  write_padded(std::string_view(cursor, static_cast<std::size_t>(end - cursor)), width, NUMBER_PADDING, out);
}

void format_fixed_field(std::uint32_t bits, int width, int decimals, char* out) {
  // The settings of the layouts take the row kernel, the rest the rule.
  if (width == row_kernel::WIDTH && decimals == row_kernel::ROW_DECIMALS) {
    row_kernel::format<row_kernel::ROW_DECIMALS>(bits, out);
  } else if (width == row_kernel::WIDTH && decimals == row_kernel::HEADER_DECIMALS) {
    row_kernel::format<row_kernel::HEADER_DECIMALS>(bits, out);
  } else {
    format_fixed_field_general(bits, width, decimals, out);
  }
}

}  // namespace grid2asc::fields
