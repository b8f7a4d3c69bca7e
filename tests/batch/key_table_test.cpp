// The sorted table of hashed keys the plan's whole-list checks look names
// up in: every entry of a key found, the first added first, and none for a
// key never added.
#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "batch/plan/key_table.h"

namespace grid2asc::testing {
namespace {

std::vector<std::size_t> indices(std::span<const batch::KeyTable::Entry> entries) {
  std::vector<std::size_t> found;
  for (const batch::KeyTable::Entry& entry : entries) found.push_back(entry.index);
  return found;
}

TEST(KeyTableTest, GivesEveryEntryOfAKeyInTheOrderAdded) {
  batch::KeyTable table;
  const std::vector<std::string> keys = {"@1:2/b.asc", "@1:2/a.asc", "~out/a.asc", "@1:2/b.asc", "@1:2/b.asc"};
  // Added out of order: the table's order is its own.
  for (std::size_t i = keys.size(); i-- > 0;) table.add(keys[i], i);
  table.sort();
  EXPECT_EQ(indices(table.candidates("@1:2/b.asc")), (std::vector<std::size_t>{0, 3, 4}));
  EXPECT_EQ(indices(table.candidates("@1:2/a.asc")), (std::vector<std::size_t>{1}));
  EXPECT_EQ(indices(table.candidates("~out/a.asc")), (std::vector<std::size_t>{2}));
  EXPECT_TRUE(table.candidates("@1:2/c.asc").empty());
  EXPECT_TRUE(batch::KeyTable().candidates("").empty());
}

}  // namespace
}  // namespace grid2asc::testing
