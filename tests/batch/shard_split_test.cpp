// --shard K/N: the option's text, and the split of a whole list: every
// input in exactly one shard, the bytes balanced, the same split each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "batch/plan/shard_split.h"

namespace grid2asc::testing {
namespace {

using batch::parse_shard;
using batch::split_into_shards;

constexpr std::int64_t RECORD = 1848;

// Bytes of each shard.
std::vector<std::int64_t> shard_bytes(const std::vector<std::int64_t>& sizes,
                                      const std::vector<std::uint32_t>& shards, std::uint32_t count) {
  std::vector<std::int64_t> bytes(count);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_LT(shards[i], count) << "input " << i;
    if (shards[i] < count) bytes[shards[i]] += sizes[i];
  }
  return bytes;
}

// A tree of grids of mixed sizes, none dominating: a few rows to a few
// thousand, as an archive holds them.
std::vector<std::int64_t> mixed_sizes() {
  std::mt19937 random(20261221);
  std::vector<std::int64_t> sizes;
  for (int i = 0; i < 200; ++i) {
    const int rows =
        i % 10 == 0 ? 1000 + static_cast<int>(random() % 2000) : static_cast<int>(random() % 300);
    sizes.push_back((rows + 1) * RECORD);
  }
  return sizes;
}

TEST(ShardSplitTest, TheOptionsText) {
  struct Case {
    const char* text;
    std::uint32_t index;  // when sound
    std::uint32_t count;  // 0 when refused
    const char* error;
  };
  const Case cases[] = {
      {"0/1", 0, 1, ""},
      {"3/4", 3, 4, ""},
      {"0/4294967295", 0, 4294967295U, ""},
      {"4/4", 0, 0, "--shard 4/4: the shards of 4 are 0 to 3"},
      {"0/0", 0, 0,
       "--shard takes K/N, this run's shard K of N shards counted from 0 (0/4 to 3/4), not '0/0'"},
      {"1", 0, 0, "not '1'"},
      {"-1/4", 0, 0, "not '-1/4'"},
      {"1/4/5", 0, 0, "not '1/4/5'"},
      {" 1/4", 0, 0, "not ' 1/4'"},
      {"1/", 0, 0, "not '1/'"},
      {"/4", 0, 0, "not '/4'"},
      {"1/4294967296", 0, 0, "not '1/4294967296'"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    std::string error;
    const auto shard = parse_shard(test.text, error);
    if (test.count != 0) {
      ASSERT_TRUE(shard.has_value()) << error;
      EXPECT_EQ(shard->index, test.index);
      EXPECT_EQ(shard->count, test.count);
    } else {
      EXPECT_FALSE(shard.has_value());
      EXPECT_NE(error.find(test.error), std::string::npos) << error;
    }
  }
}

TEST(ShardSplitTest, EveryInputOnceAndTheBytesBalanced) {
  const std::vector<std::int64_t> sizes = mixed_sizes();
  std::int64_t total = 0;
  for (const std::int64_t size : sizes) total += size;
  for (std::uint32_t count = 1; count <= 7; ++count) {
    SCOPED_TRACE(count);
    const std::vector<std::uint32_t> shards = split_into_shards(sizes, count);
    ASSERT_EQ(shards.size(), sizes.size());  // each input given one shard, checked in range below
    const std::vector<std::int64_t> bytes = shard_bytes(sizes, shards, count);
    const auto [least, most] = std::minmax_element(bytes.begin(), bytes.end());
    const double even = static_cast<double>(total) / count;
    EXPECT_LE(static_cast<double>(*most), 1.25 * even);
    EXPECT_GE(static_cast<double>(*least), 0.75 * even);
    // The same list gives the same split, every time.
    EXPECT_EQ(split_into_shards(sizes, count), shards);
  }
}

TEST(ShardSplitTest, OneLargeInputSitsAlone) {
  // One 2 GB grid and a hundred small ones: the large one has a shard to
  // itself, the small ones share the others.
  std::vector<std::int64_t> sizes(100, 50 * RECORD);
  sizes.insert(sizes.begin() + 40, 2'000'000 * RECORD);
  const std::vector<std::uint32_t> shards = split_into_shards(sizes, 4);
  const std::uint32_t large = shards[40];
  std::vector<int> files(4);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (i != 40) {
      EXPECT_NE(shards[i], large) << "input " << i;
    }
    ++files[shards[i]];
  }
  for (std::uint32_t shard = 0; shard < 4; ++shard) {
    if (shard != large) {
      EXPECT_GE(files[shard], 33);
    }
  }
}

TEST(ShardSplitTest, InputsOfOneSizeAreSpreadByCount) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> sizes;
    std::uint32_t count;
    std::vector<std::uint32_t> shards;
  };
  const Case cases[] = {
      {"empty_files", std::vector<std::int64_t>(7, 0), 3, {0, 1, 2, 0, 1, 2, 0}},
      {"equal_grids", std::vector<std::int64_t>(5, RECORD), 2, {0, 1, 0, 1, 0}},
      {"more_shards_than_inputs", {RECORD, 2 * RECORD}, 4, {1, 0}},
      {"no_inputs", {}, 3, {}},
      {"as_many_shards_as_a_count_holds", {RECORD, 2 * RECORD}, 4294967295U, {1, 0}},
      {"largest_first", {RECORD, 3 * RECORD, 2 * RECORD, 2 * RECORD}, 2, {0, 0, 1, 1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(split_into_shards(test.sizes, test.count), test.shards);
  }
}

}  // namespace
}  // namespace grid2asc::testing
