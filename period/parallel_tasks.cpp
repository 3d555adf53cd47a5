/*
 * Shares indexes out over threads through one atomic counter: each worker claims the next chunk,
 * runs it and comes back for more, so uneven tasks balance themselves.
 */
#include "period/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvara::period {

int WorkersOf(int threads) {
  return std::clamp(threads, 1, 64);
}

void RunEach(std::size_t count, int threads, std::size_t chunk,
             const std::function<void(std::size_t index, int worker)>& task,
             const std::function<bool()>& stop) {
  chunk = std::max<std::size_t>(chunk, 1);
  std::atomic<std::size_t> next{0};
  const auto work = [&](int worker) {
    for (std::size_t begin = next.fetch_add(chunk); begin < count; begin = next.fetch_add(chunk)) {
      if (stop && stop()) return;
      const std::size_t end = std::min(count, begin + chunk);
      for (std::size_t i = begin; i < end; ++i) task(i, worker);
    }
  };
  const std::size_t chunks = (count + chunk - 1) / chunk;
  // The calling thread works too, hence one less; nor are there more helpers than chunks: 5 tasks
  // in chunks of 2 make 3 chunks, so 8 threads give min(7, 3) = 3.
  const int helpers = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(WorkersOf(threads) - 1), chunks));
  std::vector<std::thread> crew;
  crew.reserve(static_cast<std::size_t>(helpers));
  for (int i = 0; i < helpers; ++i) {
    try {
      crew.emplace_back(work, i + 1);
    } catch (const std::system_error&) {
      break;  // the threads already started (and this one) share the rest
    }
  }
  work(0);
  // The helpers use this call's counter and arguments by reference, so they must end before it
  // returns.
  for (std::thread& thread : crew) thread.join();
}

}  // namespace kelvara::period
