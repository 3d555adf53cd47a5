#include "platform/work_crew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport/child_process.h"

namespace kelvara {
namespace {

// Every part is called once, job after job on the same crew, whatever the threads and the parts
// (none, fewer parts than threads, many), and what the parts wrote is there when Run returns.
TEST(WorkCrew, CallsEveryPartOnce) {
  for (const int threads : {-1, 0, 1, 2, 3, 8, 17}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    WorkCrew crew(threads);
    EXPECT_GE(crew.Threads(), 1);
    EXPECT_LE(crew.Threads(), std::max(threads, 1));
    for (const std::size_t parts : {0, 1, 2, 5, 16, 100, 1000, 3}) {
      SCOPED_TRACE(std::to_string(parts) + " parts");
      std::vector<std::atomic<int>> calls(parts);
      std::vector<std::size_t> written(parts, 0);
      crew.Run(parts, [&](std::size_t part) {
        calls[part].fetch_add(1, std::memory_order_relaxed);
        written[part] = part * part + 1;
      });
      for (std::size_t part = 0; part < parts; ++part) {
        EXPECT_EQ(calls[part].load(), 1) << "part " << part;
        EXPECT_EQ(written[part], part * part + 1) << "part " << part;
      }
    }
  }
}

// A part that throws leaves the other parts to run; Run throws the exception on once all have
// returned, and the crew works on.
TEST(WorkCrew, AnExceptionOfAPartIsThrownOnFromRun) {
  WorkCrew crew(4);
  constexpr std::size_t Parts = 64;
  std::vector<std::atomic<int>> calls(Parts);
  EXPECT_THROW(crew.Run(Parts,
                        [&](std::size_t part) {
                          calls[part].fetch_add(1, std::memory_order_relaxed);
                          if (part % 10 == 3) throw std::bad_alloc();
                        }),
               std::bad_alloc);
  for (std::size_t part = 0; part < Parts; ++part) EXPECT_EQ(calls[part].load(), 1) << part;

  EXPECT_THROW(crew.Run(3,
                        [](std::size_t part) {
                          if (part == 2) throw std::runtime_error("third");
                        }),
               std::runtime_error);

  std::atomic<int> total{0};
  crew.Run(Parts, [&](std::size_t) { total.fetch_add(1, std::memory_order_relaxed); });
  EXPECT_EQ(total.load(), static_cast<int>(Parts));
}

// Where no thread can be started the crew is the calling thread alone, and does all the work.
TEST(WorkCrew, WithoutThreadsTheCallingThreadWorksAlone) {
  if (!testsupport::ThreadLimitsPossible()) GTEST_SKIP() << "cannot count this user's tasks";
  testsupport::ChildLimits limits;
  limits.noNewThreads = true;
  const testsupport::ChildOutcome outcome = testsupport::RunInChild(
      [] {
        WorkCrew crew(8);
        std::atomic<int> total{0};
        crew.Run(50, [&](std::size_t) { total.fetch_add(1, std::memory_order_relaxed); });
        std::fputs((std::to_string(crew.Threads()) + " " + std::to_string(total.load())).c_str(),
                   stderr);
        return 0;
      },
      limits, std::chrono::seconds(60));
  ASSERT_TRUE(outcome.exited && outcome.exitCode == 0) << outcome.Describe();
  EXPECT_EQ(outcome.err, "1 50");
}

}  // namespace
}  // namespace kelvara
