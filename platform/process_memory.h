// How the C library's allocator is set up for the program, at its start: one arena for all
// threads. Each thread that allocates while another holds the allocator's lock otherwise gets an
// arena of its own, up to eight per processor, and each arena reserves 64 MiB of address space
// at its first allocation. Under a limit on the address space (ulimit -v 200000) the outcome then
// depended on the thread count, not the work: 100 of 100 one-night files were written on one
// thread, 25 to 148 of 192 on seven, and a 30000-row --report failed on seven threads only.
// Measured with one arena on 15 processors, 1000 one-night files with their reports took the
// same time within the noise (1.26 to 1.54 s against 1.34 to 1.50 s, five runs each): the
// threads' small allocations come from their own caches (glibc's tcache) without the lock.
#pragma once

namespace kelvara {

// Limits the C library to its one main arena. Call once, before any thread is started.
void UseOneAllocatorArena();

}  // namespace kelvara
