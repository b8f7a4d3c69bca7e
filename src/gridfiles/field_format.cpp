#include "gridfiles/field_format.h"

#include <cstring>

namespace grid2asc::gridfiles {

// Placeholder implementations; replaced by the exact ones.
void format_text_field(std::span<const unsigned char> text, int width, char* out) {
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) {
    std::memcpy(out, text.data(), w);
  } else {
    std::memset(out, ' ', w - text.size());
    std::memcpy(out + (w - text.size()), text.data(), text.size());
  }
}

void format_integer_field(std::int32_t value, int width, char* out) {
  char digits[12];
  int n = 0;
  std::int64_t v = value;
  const bool negative = v < 0;
  if (negative) v = -v;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) digits[n++] = '-';
  if (n > width) {
    std::memset(out, '*', static_cast<std::size_t>(width));
    return;
  }
  std::memset(out, ' ', static_cast<std::size_t>(width - n));
  for (int i = 0; i < n; ++i) out[width - 1 - i] = digits[i];
}

void format_fixed_field(std::uint32_t, int width, int, char* out) {
  std::memset(out, '?', static_cast<std::size_t>(width));
}

}  // namespace grid2asc::gridfiles
