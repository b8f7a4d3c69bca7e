// The integers and reals of a binary grid file's records are stored
// little-endian, whatever machine writes or reads them. A record is read
// into memory byte for byte; these turn the stored bytes into values.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace grid2asc::conversion {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "a machine of mixed byte order");

// The 32-bit word stored little-endian at `bytes`.
constexpr std::uint32_t little_endian_u32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Turns each of `values`, which holds the record's bytes as they were
// stored, into the value those bytes stand for. Nothing to do on a
// little-endian machine. The words are taken as bytes, never as reals, so
// that every bit pattern (a signalling NaN too) comes through unchanged.
template <class T>
void from_little_endian(std::span<T> values) {
  static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>);
  if constexpr (std::endian::native != std::endian::little) {
    for (T& value : values) {
      unsigned char bytes[4];
      std::memcpy(bytes, &value, 4);
      const std::uint32_t word = little_endian_u32(bytes);
      std::memcpy(&value, &word, 4);
    }
  }
}

// The same for one value.
template <class T>
void from_little_endian(T& value) {
  from_little_endian(std::span<T>(&value, 1));
}

}  // namespace grid2asc::conversion
