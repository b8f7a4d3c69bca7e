// --shard K/N: the whole list of inputs split into N shards, the same way on
// every machine that sees the same inputs in whatever order, so that N runs
// that never talk convert every input exactly once between them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/model/shard.h"

namespace grid2asc::batch {

// "K/N" as the option gives it; `error` says what is wrong otherwise.
std::optional<Shard> parse_shard(std::string_view text, std::string& error);

struct ShardInput {
  std::int64_t size = 0;  // bytes
  std::string_view name;  // the input's name, unique in the list
};

// The shard of each input of the whole list, from the set of its names and
// sizes alone, never their order: balanced by bytes, not by count. The
// largest inputs are dealt first, each to the shard with the fewest bytes
// so far (then the fewest files, then the lowest number); inputs of one
// size are dealt in the byte order of their names. So no shard holds more
// bytes than an even share and one more input, and a list given in another
// order is split the same way.
std::vector<std::uint32_t> split_into_shards(const std::vector<ShardInput>& inputs,
                                             std::uint32_t shard_count);

}  // namespace grid2asc::batch
