#include "platform/shared_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

namespace kelvara {
namespace {

TEST(ShareOut, RunsEveryTaskOnceWhateverTheThreadCount) {
  struct Case {
    std::size_t count;
    int threads;
  };
  // No tasks; fewer tasks than threads; a thread count of 0 or less (one thread); many tasks.
  const Case cases[] = {{0, 4}, {3, 8}, {10, 0}, {10, -2}, {1000, 1}, {1000, 7}};
  for (const Case& c : cases) {
    std::vector<std::atomic<int>> runs(c.count);
    ShareOut(c.count, c.threads, [&](std::size_t i) { runs[i].fetch_add(1); });
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(runs[i].load(), 1) << c.count << " tasks on " << c.threads << ", task " << i;
    }
  }
}

TEST(ShareOut, ATaskOutOfMemoryIsThrownOnTheCallingThreadAfterAllHaveFinished) {
  for (int threads : {1, 4}) {
    std::atomic<int> running{0};
    std::atomic<int> started{0};
    const auto task = [&](std::size_t i) {
      running.fetch_add(1);
      started.fetch_add(1);
      if (i == 5) {
        running.fetch_sub(1);
        throw std::bad_alloc();
      }
      running.fetch_sub(1);
    };
    EXPECT_THROW(ShareOut(10000, threads, task), std::bad_alloc) << threads;
    EXPECT_EQ(running.load(), 0) << threads;  // nothing still running on return
    // On one thread no task after the failing one was started (on several, the others may
    // have taken any number before they see the failure).
    if (threads == 1) {
      EXPECT_EQ(started.load(), 6);
    }
  }
}

// A task that runs out of memory beside the other threads' work is run again, with all the others,
// on the calling thread alone: the outcome under a memory limit is that of one thread. (Here the
// first attempt of task 5 fails, as if the other threads had taken the memory it needed.)
TEST(ShareOut, ATaskOutOfMemoryOnSeveralThreadsIsDoneAgainOnOne) {
  for (int threads : {1, 4}) {
    std::vector<std::size_t> results(200, 0);
    std::atomic<bool> failedOnce{false};
    const auto task = [&](std::size_t i) {
      if (i == 5 && !failedOnce.exchange(true)) throw std::bad_alloc();
      results[i] = i * i;
    };
    if (threads == 1) {
      EXPECT_THROW(ShareOut(results.size(), threads, task), std::bad_alloc);
      continue;
    }
    EXPECT_NO_THROW(ShareOut(results.size(), threads, task));
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], i * i) << i;
  }
}

TEST(ShareOutInStages, RunsEverySecondTaskOnceAndOnlyAfterItsFirstHasReturned) {
  for (int threads : {1, 3, 8}) {
    constexpr std::size_t Firsts = 40;
    std::vector<std::atomic<bool>> firstDone(Firsts);
    std::vector<std::atomic<int>> firstRuns(Firsts);
    // First task i gives i % 5 second tasks (none for some).
    std::vector<std::vector<std::atomic<int>>> secondRuns(Firsts);
    for (std::size_t i = 0; i < Firsts; ++i) secondRuns[i] = std::vector<std::atomic<int>>(i % 5);
    std::atomic<int> early{0};
    ShareOutInStages(
        Firsts, threads,
        [&](std::size_t i) {
          firstRuns[i].fetch_add(1);
          firstDone[i] = true;
          return i % 5;
        },
        [&](std::size_t i, std::size_t k) {
          if (!firstDone[i]) early.fetch_add(1);
          secondRuns[i][k].fetch_add(1);
        });
    EXPECT_EQ(early.load(), 0) << threads;
    for (std::size_t i = 0; i < Firsts; ++i) {
      EXPECT_EQ(firstRuns[i].load(), 1) << threads << " threads, first " << i;
      for (std::size_t k = 0; k < secondRuns[i].size(); ++k) {
        EXPECT_EQ(secondRuns[i][k].load(), 1) << threads << " threads, second " << i << "/" << k;
      }
    }
  }
}

TEST(ShareOutInStages, RunningOutOfMemoryInEitherStageIsThrownOnTheCallingThread) {
  for (int threads : {1, 4}) {
    for (bool inFirst : {true, false}) {
      const auto first = [&](std::size_t i) -> std::size_t {
        if (inFirst && i == 3) throw std::bad_alloc();
        return 10;
      };
      const auto second = [&](std::size_t i, std::size_t k) {
        if (!inFirst && i == 2 && k == 5) throw std::bad_alloc();
      };
      EXPECT_THROW(ShareOutInStages(100, threads, first, second), std::bad_alloc)
          << threads << " " << inFirst;
    }
  }
}

TEST(ShareOutInStages, RunningOutOfMemoryOnSeveralThreadsIsDoneAgainOnOne) {
  std::vector<std::vector<int>> results(30, std::vector<int>(4, 0));
  std::atomic<bool> failedOnce{false};
  ShareOutInStages(
      results.size(), 4,
      [&](std::size_t i) -> std::size_t {
        results[i].assign(4, 0);
        return 4;
      },
      [&](std::size_t i, std::size_t k) {
        if (i == 7 && k == 2 && !failedOnce.exchange(true)) throw std::bad_alloc();
        results[i][k] = static_cast<int>(i + k);
      });
  for (std::size_t i = 0; i < results.size(); ++i) {
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(results[i][k], static_cast<int>(i + k));
  }
}

}  // namespace
}  // namespace kelvara
