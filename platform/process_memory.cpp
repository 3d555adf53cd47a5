#include "platform/process_memory.h"

#include <malloc.h>

namespace kelvara {

void UseOneAllocatorArena() {
  mallopt(M_ARENA_MAX, 1);
}

}  // namespace kelvara
