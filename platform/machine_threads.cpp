#include "platform/machine_threads.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace kelvara {

int MachineThreads() {
  // std::thread::hardware_concurrency counts every processor of the machine, also those the
  // process may not use: on a node shared out by a batch system that would start far more
  // threads than there are processors to run them.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max(CPU_COUNT(&allowed), 1);
  }
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace kelvara
