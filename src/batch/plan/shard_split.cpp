#include "batch/plan/shard_split.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <queue>
#include <tuple>

namespace grid2asc::batch {
namespace {

std::optional<std::uint32_t> whole_number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Shard> parse_shard(std::string_view text, std::string& error) {
  const std::size_t slash = text.find('/');
  const std::optional<std::uint32_t> index =
      slash == std::string_view::npos ? std::nullopt : whole_number(text.substr(0, slash));
  const std::optional<std::uint32_t> count =
      slash == std::string_view::npos ? std::nullopt : whole_number(text.substr(slash + 1));
  if (!index || !count || *count == 0) {
    error = "--shard takes K/N, this run's shard K of N shards counted from 0 (0/4 to 3/4), not '" +
            std::string(text) + "'";
    return std::nullopt;
  }
  if (*index >= *count) {
    error = "--shard " + std::string(text) + ": the shards of " + std::to_string(*count) + " are 0 to " +
            std::to_string(*count - 1);
    return std::nullopt;
  }
  return Shard{*index, *count};
}

std::vector<std::uint32_t> split_into_shards(const std::vector<ShardInput>& inputs,
                                             std::uint32_t shard_count) {
  std::vector<std::size_t> order(inputs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Largest first; inputs of one size by name, so that no position counts.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const ShardInput& first = inputs[a];
    const ShardInput& second = inputs[b];
    return first.size != second.size ? first.size > second.size : first.name < second.name;
  });

  // The shard to deal to next on top: fewest bytes, then fewest files,
  // then the lowest number. The first inputs go to shards 0, 1, 2 and so
  // on, one each, so shards past the count of inputs never get one.
  using Load = std::tuple<std::int64_t, std::size_t, std::uint32_t>;
  std::priority_queue<Load, std::vector<Load>, std::greater<>> loads;
  const std::uint32_t dealt = static_cast<std::uint32_t>(std::min<std::size_t>(shard_count, inputs.size()));
  for (std::uint32_t shard = 0; shard < dealt; ++shard) loads.emplace(0, 0, shard);

  std::vector<std::uint32_t> shards(inputs.size());
  for (const std::size_t input : order) {
    auto [bytes, files, shard] = loads.top();
    loads.pop();
    shards[input] = shard;
    loads.emplace(bytes + std::max<std::int64_t>(inputs[input].size, 0), files + 1, shard);
  }
  return shards;
}

}  // namespace grid2asc::batch
