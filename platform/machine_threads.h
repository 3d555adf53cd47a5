// How many threads the machine runs at once for this program: the processors it may run on
// (a process limited to some of them, as by taskset or a batch system's allocation, counts only
// those), at least 1.
#pragma once

namespace kelvara {

int MachineThreads();

}  // namespace kelvara
