#include "platform/shared_work.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/joined_thread.h"

namespace kelvara {

namespace {

// Runs `share` on `wanted` threads, the calling one among them, and joins them; returns how many
// ran it. The helpers' stacks are unmapped when they are joined (platform/joined_thread.h).
std::size_t RunOnThreads(std::size_t wanted, const std::function<void()>& share) {
  std::unique_ptr<JoinedThread[]> helpers;
  std::size_t started = 0;
  try {
    if (wanted > 1) helpers = std::make_unique<JoinedThread[]>(wanted - 1);
  } catch (const std::bad_alloc&) {
    wanted = 1;  // the calling thread does all
  }
  // No more threads to be had: those started and the calling thread do the rest.
  while (started + 1 < wanted && helpers[started].Start(share)) ++started;
  share();
  for (std::size_t i = 0; i < started; ++i) helpers[i].Join();
  return started + 1;
}

std::size_t ThreadsFor(int threads, std::size_t count) {
  return std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                               std::max<std::size_t>(count, 1));
}

}  // namespace

void ShareOut(std::size_t count, int threads, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> outOfMemory{false};
  const std::size_t ran = RunOnThreads(ThreadsFor(threads, count), [&] {
    try {
      for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
           i = next.fetch_add(1, std::memory_order_relaxed)) {
        if (outOfMemory.load(std::memory_order_relaxed)) return;
        task(i);
      }
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  });
  // What did not fit beside the other threads' work is done again on one, which then has the
  // memory alone: the outcome under a limit is that of one thread.
  if (outOfMemory && ran > 1) return ShareOut(count, 1, task);
  if (outOfMemory) throw std::bad_alloc();
}

void ShareOutInStages(std::size_t count, int threads,
                      const std::function<std::size_t(std::size_t)>& first,
                      const std::function<void(std::size_t, std::size_t)>& second) {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t nextFirst = 0;  // the next first task not yet taken
  std::size_t firstsRunning = 0;
  std::deque<std::pair<std::size_t, std::size_t>> seconds;  // second tasks at hand
  bool outOfMemory = false;
  // As many threads as asked for even for a few first tasks: their second tasks may be many.
  const std::size_t ran = RunOnThreads(
      count == 0 ? 1 : ThreadsFor(threads, std::numeric_limits<std::size_t>::max()), [&] {
        std::unique_lock lock(mutex);
        for (;;) {
          // Wait while there is nothing to take but first tasks still running may give some.
          changed.wait(lock, [&] {
            return outOfMemory || nextFirst < count || !seconds.empty() || firstsRunning == 0;
          });
          if (outOfMemory) return;
          try {
            if (nextFirst < count) {
              const std::size_t i = nextFirst++;
              ++firstsRunning;
              lock.unlock();
              const std::size_t n = first(i);
              lock.lock();
              --firstsRunning;
              for (std::size_t k = 0; k < n; ++k) seconds.emplace_back(i, k);
              changed.notify_all();
            } else if (!seconds.empty()) {
              const auto [i, k] = seconds.front();
              seconds.pop_front();
              lock.unlock();
              second(i, k);
              lock.lock();
            } else {
              return;  // every task taken and no first task running: nothing more will come
            }
          } catch (const std::bad_alloc&) {
            if (!lock.owns_lock()) lock.lock();
            outOfMemory = true;
            changed.notify_all();
            return;
          }
        }
      });
  // As for ShareOut: all of it again on one thread.
  if (outOfMemory && ran > 1) return ShareOutInStages(count, 1, first, second);
  if (outOfMemory) throw std::bad_alloc();
}

}  // namespace kelvara
