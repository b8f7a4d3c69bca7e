// Windows names as bytes and back, without loss: a Windows name is any run
// of 16-bit units, paired surrogates or not, and the program holds it as the
// UTF-8 of its characters, an unpaired surrogate spelled as the three bytes
// UTF-8 would give its code point (the form known as WTF-8). So every name
// the system can give comes back to the system unit for unit, and a name
// that is valid UTF-16 is held as plain UTF-8.
//
// Decoding takes one spelling of each name only: overlong forms, code points
// past U+10FFFF, stray or cut-short sequences, and a paired surrogate spelled
// as two three-byte halves (its one spelling is the four-byte form) are no
// name at all.
//
// Pure, and compiled on every system, so that these rules are tested
// everywhere; only the Win32 platform uses it (Char: wchar_t there, char16_t
// in the tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grid2asc::platform {

template <class Char>
std::string utf8_of_wide(std::basic_string_view<Char> text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::uint32_t point = static_cast<std::uint16_t>(text[at]);
    if (point >= 0xD800 && point <= 0xDBFF && at + 1 < text.size()) {
      const std::uint32_t low = static_cast<std::uint16_t>(text[at + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        ++at;
      }
    }
    if (point < 0x80) {
      bytes += static_cast<char>(point);
    } else if (point < 0x800) {
      bytes += static_cast<char>(0xC0 | (point >> 6));
      bytes += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      bytes += static_cast<char>(0xE0 | (point >> 12));
      bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (point >> 18));
      bytes += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  return bytes;
}

// The 16-bit units of `bytes`; nullopt when they are no name (see above).
template <class Char>
std::optional<std::basic_string<Char>> wide_of_utf8(std::string_view bytes) {
  std::basic_string<Char> text;
  text.reserve(bytes.size());
  bool after_high_surrogate = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1F;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0F;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (bytes.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    if (point < least || point > 0x10FFFF) return std::nullopt;
    const bool high = point >= 0xD800 && point <= 0xDBFF;
    const bool low = point >= 0xDC00 && point <= 0xDFFF;
    // A pair has its four-byte spelling only.
    if (low && after_high_surrogate) return std::nullopt;
    after_high_surrogate = high;
    if (point >= 0x10000) {
      point -= 0x10000;
      text += static_cast<Char>(0xD800 + (point >> 10));
      text += static_cast<Char>(0xDC00 + (point & 0x3FF));
    } else {
      text += static_cast<Char>(point);
    }
    at += length;
  }
  return text;
}

// Text to show rather than a name: the 16-bit units of `bytes` as far as
// they are whole, each stray byte or sequence that is no text shown as
// U+FFFD, the replacement character. `used` is how many bytes were taken:
// all of them, but for a sequence cut short at the end, which may be
// finished by the bytes that come next.
template <class Char>
std::basic_string<Char> wide_of_text(std::string_view bytes, std::size_t& used) {
  std::basic_string<Char> text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    std::size_t whole = 1;  // the bytes of a valid sequence here
    bool cut_short = false;
    if (length > 1) {
      whole = length;
      for (std::size_t i = 1; i < length; ++i) {
        if (at + i == bytes.size()) {
          cut_short = true;
          break;
        }
        if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0) != 0x80) {
          whole = 0;
          break;
        }
      }
    }
    if (cut_short) break;
    std::optional<std::basic_string<Char>> piece;
    if (length != 0 && whole != 0) piece = wide_of_utf8<Char>(bytes.substr(at, whole));
    if (piece) {
      text += *piece;
      at += whole;
    } else {
      text += static_cast<Char>(0xFFFD);
      ++at;
    }
  }
  used = at;
  return text;
}

}  // namespace grid2asc::platform
