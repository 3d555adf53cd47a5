#include "core/shared_work.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <thread>
#include <vector>

namespace kelvara {

void ShareOut(std::size_t count, int threads, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> outOfMemory{false};
  const auto share = [&] {
    try {
      for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
           i = next.fetch_add(1, std::memory_order_relaxed)) {
        if (outOfMemory.load(std::memory_order_relaxed)) return;
        task(i);
      }
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  };
  const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                                                   std::max<std::size_t>(count, 1));
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(wanted - 1);
    for (std::size_t started = 1; started < wanted; ++started) helpers.emplace_back(share);
  } catch (const std::exception&) {
    // std::system_error, or std::bad_alloc for a thread's state: no more threads to be had, and
    // those started and the calling thread do the rest.
  }
  share();
  for (std::thread& helper : helpers) helper.join();
  if (outOfMemory) throw std::bad_alloc();
}

}  // namespace kelvara
