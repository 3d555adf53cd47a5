// How the C library's allocator is set up for the program, at its start. Each thread that
// allocates while another holds the allocator's lock gets an arena of its own, up to eight per
// processor, and each arena reserves 64 MiB of address space at its first allocation. Under a
// limit on the address space (ulimit -v) the outcome then depended on the thread count, not the
// work: 100 of 100 one-night files were written on one thread, 25 to 148 of 192 on seven, and a
// 30000-row --report failed on seven threads only. Under such a limit the program keeps to the
// one main arena. Without one the arenas are left as they are: they cost address space only, and
// one arena for all made the threads wait for its lock (measured on 15 processors, medians of 15
// runs: 1000 one-night files with their reports 0.83 s with the arenas against 1.23 s with one
// on 15 threads, 0.92 s against 0.98 s on 4; the 30000-row file with its report 0.14 s against
// 0.16 s on 15 threads).
#pragma once

namespace kelvara {

// Limits the C library to its one main arena where the address space or the data segment of the
// process is limited (RLIMIT_AS, RLIMIT_DATA). Call once, before any thread is started.
void UseOneAllocatorArenaUnderAMemoryLimit();

}  // namespace kelvara
