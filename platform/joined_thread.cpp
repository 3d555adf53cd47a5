/*
 * Start maps a stack, guards its lowest page and hands the rest to a new thread, which reaches its
 * work through the object's address. The members describing the mapping are set only once the
 * thread exists, so each failure path releases what it took itself, and Join resets them so that
 * Start can be called again.
 */
#include "platform/joined_thread.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace kelvara {
namespace {

// What a thread of the system gets: the stack limit, or 8 MiB where that is unlimited.
std::size_t SystemStackBytes() {
  constexpr std::size_t Default = std::size_t{8} << 20;
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur < static_cast<rlim_t>(PTHREAD_STACK_MIN)) {
    return Default;
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace

void* JoinedThread::Run(void* self) {
  static_cast<JoinedThread*>(self)->body_();
  return nullptr;
}

bool JoinedThread::Start(std::function<void()> body, std::size_t stackBytes) noexcept {
  if (started_) return false;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t bytes = stackBytes > 0 ? stackBytes : SystemStackBytes();
  // Rounded up to whole pages: with 4096-byte pages, 10000 becomes 12288.
  bytes = (bytes + page - 1) / page * page;
  // A guard page below the stack, as the system's threads have: an overflow faults at once.
  const std::size_t mapped = bytes + page;
  void* const stack = mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
  if (stack == MAP_FAILED) return false;
  if (mprotect(stack, page, PROT_NONE) != 0) {
    munmap(stack, mapped);
    return false;
  }
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    munmap(stack, mapped);
    return false;
  }
  // Stored before the thread is created, since Run may read it at once.
  body_ = std::move(body);
  const bool started =
      pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page, bytes) == 0 &&
      pthread_create(&thread_, &attributes, &JoinedThread::Run, this) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    munmap(stack, mapped);
    body_ = nullptr;
    return false;
  }
  stack_ = stack;
  mapped_ = mapped;
  started_ = true;
  return true;
}

void JoinedThread::Join() noexcept {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  // Only after the join: until then the thread is still running on this memory.
  munmap(stack_, mapped_);
  stack_ = nullptr;
  mapped_ = 0;
  started_ = false;
  body_ = nullptr;
}

}  // namespace kelvara
