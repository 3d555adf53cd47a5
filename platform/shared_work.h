// Work shared out over threads: a list of independent tasks, each thread (the calling one among
// them) taking the next task not yet taken, so that tasks of different cost leave no thread
// idle while another still has several. A task writes only its own results, so what the tasks
// give does not depend on which thread ran which, nor on the number of threads. The threads are
// started for the call, with the system's full stack (the timing methods' work areas live on it,
// unmapped at the join: platform/joined_thread.h), and joined before it returns: the tool for tasks
// of tens of microseconds and more. Several short steps of one task, each worth less than starting
// threads, share a WorkCrew (platform/work_crew.h) instead.
#pragma once

#include <cstddef>
#include <functional>

namespace kelvara {

// Runs task(i) for every i in [0, count) on at most `threads` threads (at least the calling
// one; no more than there are tasks), all finished on return. A thread that cannot be started
// leaves its share to those that were. Should a task run out of memory, no further task is
// started, and once every thread has finished (an exception that left a thread would end the
// program) every task is run again on the calling thread alone, whose memory is then all the
// work's: so the outcome under a memory limit does not depend on the number of threads, and each
// task must give the same when run again (write its own results afresh). Where it runs out of
// memory on one thread too, std::bad_alloc is thrown on the calling thread, the tasks not run left
// undone.
void ShareOut(std::size_t count, int threads, const std::function<void(std::size_t)>& task);

// Tasks in two stages: first(i) for every i in [0, count), each returning how many second-stage
// tasks it gives rise to, n_i; second(i, k) for k in [0, n_i) may run as soon as first(i) has
// returned, on any thread. First tasks are taken before second ones, in order of i, so that
// the second tasks of every first one are soon at hand and the threads end on the small second
// tasks together, rather than waiting at a barrier for the last long first task. All `threads`
// threads are started for a single first task too; running out of memory as for ShareOut (all of
// it again, first and second tasks, on one thread).
void ShareOutInStages(std::size_t count, int threads,
                      const std::function<std::size_t(std::size_t)>& first,
                      const std::function<void(std::size_t, std::size_t)>& second);

}  // namespace kelvara
