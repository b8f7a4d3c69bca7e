// The list the plan gathers the found files in: items kept in order across
// chunks, cut back across a chunk's edge, and a chunk let go of leaving the
// places of the others as they were.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "batch/plan/chunked_list.h"

namespace grid2asc::testing {
namespace {

using List = batch::ChunkedList<std::string, 4>;

TEST(ChunkedListTest, KeepsItsItemsInOrderAcrossChunks) {
  List list;
  for (std::size_t i = 0; i < 10; ++i) list.push_back(std::to_string(i));
  ASSERT_EQ(list.size(), 10U);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(list[i], std::to_string(i));
  // Cut back to a chunk's edge and past it, then grown again.
  list.truncate(8);
  list.truncate(5);
  ASSERT_EQ(list.size(), 5U);
  for (const char* item : {"a", "b", "c", "d"}) list.push_back(item);
  ASSERT_EQ(list.size(), 9U);
  EXPECT_EQ(list[4], "4");
  EXPECT_EQ(list[5], "a");
  EXPECT_EQ(list[8], "d");
  list.truncate(0);
  EXPECT_EQ(list.size(), 0U);
  list.push_back("again");
  EXPECT_EQ(list[0], "again");
}

TEST(ChunkedListTest, AChunkLetGoOfLeavesTheOthersWhereTheyStand) {
  List list;
  for (std::size_t i = 0; i < 9; ++i) list.push_back(std::to_string(i));
  EXPECT_FALSE(List::ends_chunk(2));
  EXPECT_TRUE(List::ends_chunk(3));
  list.release_chunk_of(3);
  list.release_chunk_of(5);
  EXPECT_EQ(list.size(), 9U);
  EXPECT_EQ(list[8], "8");
}

}  // namespace
}  // namespace grid2asc::testing
