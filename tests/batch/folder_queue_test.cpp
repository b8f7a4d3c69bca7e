// The jobs handed out a folder at a time: every job once, in order within
// its folder, no more than four threads in one folder at once, a thread
// kept in its folder while that has jobs, and a thread with no folder to go
// to waiting until one has room, or let go once nothing is left.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "batch/run/folder_queue.h"

namespace grid2asc::testing {
namespace {

using batch::FileJob;
using batch::FolderQueue;

std::vector<FileJob> jobs_in(const std::vector<std::pair<std::string, int>>& folders) {
  std::vector<FileJob> jobs;
  for (const auto& [folder, count] : folders) {
    for (int i = 0; i < count; ++i) {
      FileJob job;
      job.input = "in/" + std::to_string(jobs.size());
      job.output = folder + "/" + std::to_string(i) + ".asc";
      jobs.push_back(job);
    }
  }
  return jobs;
}

TEST(FolderQueueTest, ThreadsSpreadOverTheFoldersFourAtMostInEach) {
  const std::vector<FileJob> jobs = jobs_in({{"a", 10}, {"b", 3}, {"c", 1}});
  FolderQueue queue(jobs);
  std::vector<FolderQueue::Place> places(6);
  std::vector<std::size_t> first;
  for (FolderQueue::Place& place : places) first.push_back(queue.take(place).value());
  // Four in a, then b takes the next two.
  EXPECT_EQ(first, (std::vector<std::size_t>{0, 1, 2, 3, 10, 11}));
  // A thread stays in its folder while it has jobs.
  EXPECT_EQ(queue.take(places[0]), 4U);
  EXPECT_EQ(queue.take(places[4]), 12U);
  // b is done: its thread goes to the first folder with room, c.
  EXPECT_EQ(queue.take(places[4]), 13U);

  // The rest of a, each job once, in order.
  std::set<std::size_t> handed{0, 1, 2, 3, 4, 10, 11, 12, 13};
  std::size_t last = 4;
  for (bool more = true; more;) {
    more = false;
    for (std::size_t k : {0U, 1U, 2U, 3U}) {
      if (const auto job = queue.take(places[k])) {
        EXPECT_GT(*job, last);
        last = *job;
        EXPECT_TRUE(handed.insert(*job).second);
        more = true;
      }
    }
  }
  EXPECT_EQ(handed.size(), jobs.size());
  // Nothing is left: every thread is let go.
  for (FolderQueue::Place& place : places) EXPECT_FALSE(queue.take(place).has_value());
}

TEST(FolderQueueTest, AThreadWithNoRoomWaitsUntilAFolderHasRoomOrTheQueueCloses) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "closed" : "room made");
    const std::vector<FileJob> jobs = jobs_in({{"one", 6}});
    FolderQueue queue(jobs);
    std::vector<FolderQueue::Place> places(5);
    for (std::size_t k = 0; k < 4; ++k) ASSERT_EQ(queue.take(places[k]), k);
    std::future<std::optional<std::size_t>> fifth =
        std::async(std::launch::async, [&] { return queue.take(places[4]); });
    EXPECT_EQ(fifth.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    if (closing) {
      queue.close();
      EXPECT_FALSE(fifth.get().has_value());
      EXPECT_FALSE(queue.take(places[0]).has_value());
    } else {
      // The four take the last two jobs and leave: the fifth gets nothing,
      // and is let go rather than left waiting.
      EXPECT_EQ(queue.take(places[0]), 4U);
      EXPECT_EQ(queue.take(places[1]), 5U);
      for (std::size_t k = 0; k < 4; ++k) EXPECT_FALSE(queue.take(places[k]).has_value());
      EXPECT_FALSE(fifth.get().has_value());
    }
  }
}

}  // namespace
}  // namespace grid2asc::testing
