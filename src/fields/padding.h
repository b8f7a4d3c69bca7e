// How every field kind reaches its width: the field's text is composed
// first, where that is cheap (in a small buffer of the caller's), then
// padded once and copied once into the output.
#pragma once

#include <cstring>
#include <string_view>

#include "fields/always_inline.h"

namespace grid2asc::fields {

// What a field does with its text: which side the fill goes on, the fill
// character, and what it shows when the text is longer than the field
// (its first `width` characters, or asterisks).
struct Padding {
  enum class Side { left, right };
  Side fill_side;
  char fill;
  bool asterisks_when_too_long;
};

// Numbers: right-justified behind blanks, asterisks when too wide.
inline constexpr Padding NUMBER_PADDING{Padding::Side::left, ' ', true};
// Text: right-justified behind blanks, cut to the width when longer.
inline constexpr Padding TEXT_PADDING{Padding::Side::left, ' ', false};
// The texts of infinities and NaNs: left-justified before dots, cut to the
// width when longer.
inline constexpr Padding SPECIAL_PADDING{Padding::Side::right, '.', false};

// What a number too wide for its field shows: `width` asterisks.
GRID2ASC_ALWAYS_INLINE void write_too_wide(int width, char* out) {
  std::memset(out, '*', static_cast<std::size_t>(width));
}

// `text` into exactly `width` characters at `out` as `padding` says.
GRID2ASC_ALWAYS_INLINE void write_padded(std::string_view text, int width, Padding padding, char* out) {
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) {
    if (text.size() > w && padding.asterisks_when_too_long) {
      write_too_wide(width, out);
    } else {
      std::memcpy(out, text.data(), w);
    }
    return;
  }
  const std::size_t fill = w - text.size();
  if (padding.fill_side == Padding::Side::left) {
    std::memset(out, padding.fill, fill);
    std::memcpy(out + fill, text.data(), text.size());
  } else {
    std::memcpy(out, text.data(), text.size());
    std::memset(out + text.size(), padding.fill, fill);
  }
}

}  // namespace grid2asc::fields
