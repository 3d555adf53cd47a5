// A thread that its owner starts and joins, on a stack mapped for it and unmapped at the join.
// The C library keeps the stacks of ended threads mapped for later ones, up to 40 MiB: under a
// limit on the address space (ulimit -v) that much is taken from the work that follows the
// threads, so that what fits after a call on several threads would be less than after the same
// call on one. A stack given to the thread is never kept.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace kelvara {

class JoinedThread {
 public:
  JoinedThread() = default;
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  // Not moved either: the running thread knows its object by its address.
  ~JoinedThread() { Join(); }

  // Starts `body` on a new thread whose stack holds `stackBytes` (0: as much as the system gives
  // a thread, the stack limit or 8 MiB). False, with nothing started, when no thread or stack can
  // be had (a limit on the user's threads or on memory). Never throws; `body` must not throw.
  bool Start(std::function<void()> body, std::size_t stackBytes = 0) noexcept;

  // Waits for the thread and unmaps its stack; nothing when none was started.
  void Join() noexcept;

  bool Started() const { return started_; }

 private:
  static void* Run(void* self);

  std::function<void()> body_;
  pthread_t thread_{};
  void* stack_ = nullptr;  // the mapping, its guard page first
  std::size_t mapped_ = 0;
  bool started_ = false;
};

}  // namespace kelvara
