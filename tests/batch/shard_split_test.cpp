// --shard K/N: the option's text, and the split of a whole list: every
// input in exactly one shard, the bytes balanced, the same split each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "batch/plan/shard_split.h"

namespace grid2asc::testing {
namespace {

using batch::parse_shard;
using batch::ShardInput;

constexpr std::int64_t RECORD = 1848;

// Names in the byte order of the list's order: "input-0000", "input-0001", ...
std::vector<std::string> names_in_order(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    names.push_back("input-" + std::string(4 - number.size(), '0') + number);
  }
  return names;
}

std::vector<std::uint32_t> split_into_shards(const std::vector<std::int64_t>& sizes, std::uint32_t count,
                                             const std::vector<std::string>& names) {
  std::vector<ShardInput> inputs;
  for (std::size_t i = 0; i < sizes.size(); ++i) inputs.push_back(ShardInput{sizes[i], names[i]});
  return batch::split_into_shards(inputs, count);
}

std::vector<std::uint32_t> split_into_shards(const std::vector<std::int64_t>& sizes, std::uint32_t count) {
  return split_into_shards(sizes, count, names_in_order(sizes.size()));
}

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

// Three machines reading one list in three orders (as found, sorted, and
// shuffled) agree on every file's shard, and every file is in exactly one:
// the split follows the set of names and sizes, never a position.
TEST(ShardSplitTest, TheListsOrderDoesNotCount) {
  // Many of one size, so that ties decide most of the deal.
  std::vector<std::int64_t> sizes = mixed_sizes();
  for (std::size_t i = 0; i < sizes.size(); i += 3) sizes[i] = 10 * RECORD;
  std::vector<std::string> names;
  std::mt19937 random(27);
  for (std::size_t i = 0; i < sizes.size(); ++i)
    names.push_back("tree/" + std::to_string(random() % 100000) + "-" + std::to_string(i) + ".94");

  const auto shards_by_name = [&](const std::vector<std::size_t>& order, std::uint32_t count) {
    std::vector<std::int64_t> listed_sizes;
    std::vector<std::string> listed_names;
    for (const std::size_t i : order) {
      listed_sizes.push_back(sizes[i]);
      listed_names.push_back(names[i]);
    }
    const std::vector<std::uint32_t> shards = split_into_shards(listed_sizes, count, listed_names);
    std::map<std::string, std::uint32_t> by_name;
    for (std::size_t k = 0; k < order.size(); ++k) by_name[listed_names[k]] = shards[k];
    return by_name;
  };
  std::vector<std::size_t> found(sizes.size());
  std::iota(found.begin(), found.end(), std::size_t{0});
  std::vector<std::size_t> sorted = found;
  std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
  std::vector<std::size_t> shuffled = found;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  for (const std::uint32_t count : {2U, 3U, 8U}) {
    SCOPED_TRACE(count);
    const auto first = shards_by_name(found, count);
    EXPECT_EQ(shards_by_name(sorted, count), first);
    EXPECT_EQ(shards_by_name(shuffled, count), first);
    ASSERT_EQ(first.size(), names.size());
    for (const auto& [name, shard] : first) EXPECT_LT(shard, count) << name;
  }
}

}  // namespace
}  // namespace grid2asc::testing
