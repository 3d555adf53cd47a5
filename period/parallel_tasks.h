// Independent tasks shared out over threads: each task's result depends on its index alone, so
// that whatever thread runs it and in whatever order, the results are the same bits.
#pragma once

#include <cstddef>
#include <functional>

namespace kelvara::period {

// Calls task(i, worker) once for each i in [0, count), in chunks of `chunk` consecutive indexes
// taken in turn by up to `threads` threads (this one among them), `worker` the number (from 0,
// below WorkersOf(threads)) of the thread that runs it, for its own scratch storage; returns when
// all are done. A thread that cannot be started leaves its share to the others. Once `stop`
// (where given) returns true, no further chunk is begun.
void RunEach(std::size_t count, int threads, std::size_t chunk,
             const std::function<void(std::size_t index, int worker)>& task,
             const std::function<bool()>& stop = {});

// The most workers RunEach uses for `threads`: at least 1, at most 64.
int WorkersOf(int threads);

}  // namespace kelvara::period
