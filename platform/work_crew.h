// A few threads kept for the several parallel steps of one task (the data-file reader's: counting
// the lines, reading the records, copying the text cells), so that each step costs a wake-up
// rather than the start and the join of every thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/joined_thread.h"

namespace kelvara {

class WorkCrew {
 public:
  // A crew of `threads` threads, the calling thread one of them (fewer than 1 count as 1): the
  // others are started here. Those the system cannot start (no more threads to be had, no memory
  // for a stack) are done without: the threads that did start, and the calling thread, do all the
  // work. Never throws.
  explicit WorkCrew(int threads) noexcept;
  ~WorkCrew();
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  // The threads that work, the calling thread included.
  int Threads() const { return helperCount_ + 1; }

  // Calls work(p) once for every p from 0 to parts - 1, on the crew's threads and the calling
  // thread, each taking the next part not yet taken; returns when every call has returned. Every
  // part is called even when another has thrown; an exception of a call never leaves its thread:
  // the first one is thrown on from here once all calls have returned.
  template <typename Work>
  void Run(std::size_t parts, Work&& work) {
    using Callable = std::remove_reference_t<Work>;
    RunParts(
        parts, [](void* callable, std::size_t part) { (*static_cast<Callable*>(callable))(part); },
        const_cast<void*>(static_cast<const void*>(std::addressof(work))));
  }

 private:
  struct Job {
    void (*call)(void* work, std::size_t part) = nullptr;
    void* work = nullptr;
    std::uint32_t parts = 0;
  };

  void RunParts(std::size_t parts, void (*call)(void*, std::size_t), void* work);
  void Help();
  bool AwaitJob(std::uint32_t seen);
  void TakeParts(const Job& job, std::uint32_t generation);

  std::mutex mutex_;
  std::condition_variable wake_;       // helpers wait here for a job, or the end
  std::condition_variable finished_;   // Run waits here for the last call of its job
  Job job_;                            // the present job; under mutex_
  std::uint32_t generation_ = 0;       // counts the jobs; under mutex_
  std::atomic<bool> stopping_{false};  // set under mutex_
  std::exception_ptr failure_;         // the first exception of the present job; under mutex_
  // The present job's generation (high 32 bits) and the next part to take (low 32 bits): a
  // helper that wakes late takes no part of a later job in the belief that it is its own.
  std::atomic<std::uint64_t> next_{0};
  std::atomic<std::uint32_t> returned_{0};   // calls of the present job that have returned
  std::unique_ptr<JoinedThread[]> helpers_;  // the first helperCount_ started
  int helperCount_ = 0;
};

}  // namespace kelvara
