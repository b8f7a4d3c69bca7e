#include "conversion/little_endian.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace grid2asc::testing {
namespace {

using conversion::from_little_endian;
using conversion::little_endian_u32;

// The four bytes of a record as the file stores them, and the word they
// stand for. The same on every machine: a big-endian one must turn them.
struct StoredWord {
  const char* label;
  std::array<unsigned char, 4> bytes;
  std::uint32_t word;
};

constexpr StoredWord STORED_WORDS[] = {
    {"bytes in order", {0x01, 0x02, 0x03, 0x04}, 0x04030201},
    {"461 values per row", {0xCD, 0x01, 0x00, 0x00}, 461},
    {"minus one", {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
    {"the smallest int32", {0x00, 0x00, 0x00, 0x80}, 0x80000000},
    {"1.0f", {0x00, 0x00, 0x80, 0x3F}, 0x3F800000},
    {"-0.0f", {0x00, 0x00, 0x00, 0x80}, 0x80000000},
    {"the largest finite real", {0xFF, 0xFF, 0x7F, 0x7F}, 0x7F7FFFFF},
    {"a signalling NaN with a payload", {0x01, 0x00, 0x80, 0x7F}, 0x7F800001},
    {"a negative quiet NaN", {0x34, 0x12, 0xC0, 0xFF}, 0xFFC01234},
    {"the smallest subnormal", {0x01, 0x00, 0x00, 0x00}, 0x00000001},
};

TEST(LittleEndian, WordsAreTakenLowByteFirst) {
  for (const StoredWord& stored : STORED_WORDS) {
    EXPECT_EQ(little_endian_u32(stored.bytes.data()), stored.word) << stored.label;
  }
  static_assert(little_endian_u32(STORED_WORDS[0].bytes.data()) == 0x04030201);
}

// The record reader copies the stored bytes into the values; decoding them
// in place gives every bit of the value, for integers and reals alike.
TEST(LittleEndian, ValuesReadByteForByteAreDecodedInPlace) {
  constexpr std::size_t COUNT = std::size(STORED_WORDS);
  std::array<float, COUNT> reals{};
  std::array<std::int32_t, COUNT> integers{};
  for (std::size_t i = 0; i < COUNT; ++i) {
    std::memcpy(&reals[i], STORED_WORDS[i].bytes.data(), 4);
    std::memcpy(&integers[i], STORED_WORDS[i].bytes.data(), 4);
  }
  from_little_endian(std::span<float>(reals));
  from_little_endian(std::span<std::int32_t>(integers));
  for (std::size_t i = 0; i < COUNT; ++i) {
    std::uint32_t real_bits;
    std::memcpy(&real_bits, &reals[i], 4);
    EXPECT_EQ(real_bits, STORED_WORDS[i].word) << STORED_WORDS[i].label;
    EXPECT_EQ(static_cast<std::uint32_t>(integers[i]), STORED_WORDS[i].word) << STORED_WORDS[i].label;
  }

  std::int32_t one = 0;
  std::memcpy(&one, STORED_WORDS[1].bytes.data(), 4);
  from_little_endian(one);
  EXPECT_EQ(one, 461);
}

// Only the values asked for are decoded: the rest of a row is left as read.
TEST(LittleEndian, DecodesOnlyTheGivenValues) {
  std::array<std::uint32_t, 3> words{};
  for (std::uint32_t& word : words) std::memcpy(&word, STORED_WORDS[0].bytes.data(), 4);
  from_little_endian(std::span<std::uint32_t>(words).first(2));
  EXPECT_EQ(words[0], 0x04030201U);
  EXPECT_EQ(words[1], 0x04030201U);
  std::uint32_t untouched;
  std::memcpy(&untouched, STORED_WORDS[0].bytes.data(), 4);
  EXPECT_EQ(words[2], untouched);
}

}  // namespace
}  // namespace grid2asc::testing
