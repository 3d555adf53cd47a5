#include "platform/joined_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

namespace kelvara {
namespace {

TEST(JoinedThread, RunsItsBodyOnItsOwnStackUntilJoined) {
  std::atomic<int> ran{0};
  {
    JoinedThread thread;
    ASSERT_TRUE(thread.Start([&] {
      // A frame of a few hundred kilobytes, as the timing methods' work areas are.
      volatile char area[256 << 10];
      area[0] = 1;
      area[sizeof area - 1] = area[0];
      ran.fetch_add(1);
    }));
    EXPECT_TRUE(thread.Started());
    thread.Join();
    EXPECT_FALSE(thread.Started());
    EXPECT_EQ(ran.load(), 1);
  }
  // The destructor joins a thread not joined yet.
  {
    JoinedThread thread;
    ASSERT_TRUE(thread.Start([&] { ran.fetch_add(1); }, std::size_t{1} << 20));
  }
  EXPECT_EQ(ran.load(), 2);
}

TEST(JoinedThread, AStackThatCannotBeHadStartsNothing) {
  JoinedThread thread;
  EXPECT_FALSE(thread.Start([] { ADD_FAILURE() << "ran"; }, std::size_t{1} << 60));
  EXPECT_FALSE(thread.Started());
  thread.Join();  // nothing to join
}

}  // namespace
}  // namespace kelvara
