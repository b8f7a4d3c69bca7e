// --shard K/N: which of the N shards of the whole list a run converts.
#pragma once

#include <cstdint>

namespace grid2asc::batch {

struct Shard {
  std::uint32_t index = 0;  // K, from 0 to count - 1
  std::uint32_t count = 1;  // N
};

}  // namespace grid2asc::batch
