#include "platform/work_crew.h"

#include <cassert>
#include <chrono>
#include <limits>
#include <new>
#include <utility>

namespace kelvara {
namespace {

// A helper's stack. The work of a crew keeps to small frames (reading a line's fields, copying a
// text cell); a stack of the system's default size (8 MiB) would take that much address space
// for each thread, where a limit on it may leave too little, and the C library keeps only 40 MiB
// of stacks of ended threads for new ones: more stacks are unmapped at each join, every unmapping
// a flush of the address caches of every processor the program ran on.
constexpr std::size_t HelperStackBytes = std::size_t{1} << 20;

// How long a helper that has done its share looks for the next job before it sleeps. The steps
// of a task follow one another within microseconds, and waking a sleeping thread takes tens of
// them on a virtual machine, where an idle processor is handed back to the host: a short look
// saves a wake-up per step and per thread, for little time taken from other work. (Loading the
// 30000-row file, a whole kelvara-batch run took 11.3 ms with 50 us, 12.0 ms without a look and
// 11.5 ms with 200 us, which cost 10 ms more processor time.)
constexpr std::chrono::microseconds HelperSpin{50};

}  // namespace

WorkCrew::WorkCrew(int threads) noexcept {
  if (threads <= 1) return;
  try {
    helpers_ = std::make_unique<JoinedThread[]>(static_cast<std::size_t>(threads - 1));
  } catch (const std::bad_alloc&) {
    return;  // the calling thread does all the work
  }
  // No more threads to be had (a limit on the threads of the user, no memory for a stack): those
  // started and the calling thread do the work. The stacks are unmapped when the helpers are
  // joined (platform/joined_thread.h).
  while (helperCount_ + 1 < threads && helpers_[static_cast<std::size_t>(helperCount_)].Start(
                                           [this] { Help(); }, HelperStackBytes)) {
    ++helperCount_;
  }
}

WorkCrew::~WorkCrew() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  for (int i = 0; i < helperCount_; ++i) helpers_[static_cast<std::size_t>(i)].Join();
}

void WorkCrew::RunParts(std::size_t parts, void (*call)(void*, std::size_t), void* work) {
  assert(parts <= std::numeric_limits<std::uint32_t>::max());
  if (parts == 0) return;
  const Job job{call, work, static_cast<std::uint32_t>(parts)};
  std::uint32_t generation = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    generation = ++generation_;
    failure_ = nullptr;
    returned_.store(0, std::memory_order_relaxed);
    next_.store(std::uint64_t{generation} << 32, std::memory_order_release);
  }
  if (helperCount_ > 0) wake_.notify_all();
  TakeParts(job, generation);
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return returned_.load(std::memory_order_acquire) == job.parts; });
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

void WorkCrew::Help() {
  std::uint32_t seen = 0;
  while (AwaitJob(seen)) {
    Job job;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      seen = generation_;
      job = job_;
    }
    TakeParts(job, seen);
  }
}

// Waits for a job later than `seen`; false when the crew ends instead.
bool WorkCrew::AwaitJob(std::uint32_t seen) {
  const auto newJob = [&] {
    return static_cast<std::uint32_t>(next_.load(std::memory_order_acquire) >> 32) != seen;
  };
  const auto spinUntil = std::chrono::steady_clock::now() + HelperSpin;
  do {
    if (stopping_.load(std::memory_order_acquire)) return false;
    if (newJob()) return true;
  } while (std::chrono::steady_clock::now() < spinUntil);
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock,
             [&] { return stopping_.load(std::memory_order_relaxed) || generation_ != seen; });
  return !stopping_.load(std::memory_order_relaxed);
}

void WorkCrew::TakeParts(const Job& job, std::uint32_t generation) {
  for (;;) {
    std::uint64_t next = next_.load(std::memory_order_acquire);
    do {
      // A later job than this thread's (the calls of its own all taken and returned), or no part
      // of its own left.
      if (static_cast<std::uint32_t>(next >> 32) != generation ||
          static_cast<std::uint32_t>(next) >= job.parts) {
        return;
      }
    } while (!next_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel,
                                          std::memory_order_acquire));
    const std::size_t part = static_cast<std::uint32_t>(next);
    try {
      job.call(job.work, part);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    if (returned_.fetch_add(1, std::memory_order_acq_rel) + 1 == job.parts) {
      const std::lock_guard<std::mutex> lock(mutex_);
      finished_.notify_one();
    }
  }
}

}  // namespace kelvara
