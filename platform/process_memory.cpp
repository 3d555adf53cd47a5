/*
 * Reads the soft limits and caps malloc at one arena if either is finite; an unreadable limit
 * counts as none.
 */
#include "platform/process_memory.h"

#include <malloc.h>
#include <sys/resource.h>

namespace kelvara {
namespace {

bool Limited(int resource) {
  rlimit limit{};
  return getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

void UseOneAllocatorArenaUnderAMemoryLimit() {
  if (Limited(RLIMIT_AS) || Limited(RLIMIT_DATA)) mallopt(M_ARENA_MAX, 1);
}

}  // namespace kelvara
