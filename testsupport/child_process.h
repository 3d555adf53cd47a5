// Running a piece of a test, or a whole program, in a child process under limits that the test
// process itself must not live under: a small address space, a file-size limit, no new threads.
// The child is killed when it outlives its time, so a test of "never hangs" fails instead of
// hanging itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::testsupport {

struct ChildLimits {
  // RLIMIT_AS: the most address space the child may hold, in bytes.
  std::optional<std::size_t> addressSpace;
  // RLIMIT_FSIZE: the largest file the child may write, in bytes.
  std::optional<std::size_t> fileSize;
  // What a write beyond fileSize does: the signal SIGXFSZ ends the child (as a kill during the
  // write would), or, ignored, the write fails with EFBIG (as on a full disk).
  bool endOnFileSizeSignal = false;
  // No thread or process can be started: RLIMIT_NPROC at the number of tasks the user already
  // runs. Root is not bound by that limit, so a child of root first becomes the user "nobody"
  // (every file it needs must then be open to all).
  bool noNewThreads = false;
};

// How a child ended, and what it wrote to standard output and standard error.
struct ChildOutcome {
  bool exited = false;
  int exitCode = -1;
  bool signalled = false;
  int signal = 0;
  bool timedOut = false;  // it was killed after its time ran out
  // Why the child was not run at all (the test is then skipped with this reason): a child that
  // must become "nobody" cannot reach what it needs.
  std::string skipped;
  std::string out;
  std::string err;
  std::string Describe() const;  // "exit 1", "signal 6", "killed after its time" (+ err)
};

// Runs `body` in a forked child under `limits`; its result is the child's exit status.
ChildOutcome RunInChild(const std::function<int()>& body, const ChildLimits& limits,
                        std::chrono::milliseconds timeout);

// Runs the program `arguments[0]` with `arguments` under `limits`, with `environment`
// ("NAME=value") added to this process's environment. A child that becomes "nobody"
// (noNewThreads as root) runs a copy of the program, and of the shared libraries beside it that
// it loads (the plot plug-in), made in a directory of its own that every user may enter: the
// checkout may lie below a directory that nobody cannot enter (a clone in /root, or in a 0700
// directory). Where the temporary directory itself is out of nobody's reach, the child is not
// run, with `skipped` saying why.
ChildOutcome RunProgram(const std::vector<std::string>& arguments, const ChildLimits& limits,
                        std::chrono::milliseconds timeout,
                        const std::vector<std::string>& environment = {});

// The address space this process holds now, in bytes (0 when it cannot be read).
std::size_t AddressSpaceInUse();

// True in a build with a sanitizer that reserves address space far beyond any limit, whose
// allocator ends the program instead of failing an allocation under one, and whose shadow memory
// counts in the resident size (address, thread and memory sanitizers): memory limits and memory
// figures cannot be tested there.
bool SanitizerReservesMemory();

// The first directory on the way to `path` that the user "nobody" may not enter (no execute
// permission for others), or nothing when nobody can reach it.
std::optional<std::filesystem::path> FirstDirectoryNobodyCannotEnter(
    const std::filesystem::path& path);

// For a test whose child becomes "nobody" (noNewThreads as root) and works on `path`: why it
// cannot, as a reason to skip the test, or empty (also when not run as root).
std::string WhyNobodyCannotReach(const std::filesystem::path& path);

// Whether a child can be kept from starting threads (root can always become "nobody"; another
// user can lower its own process limit).
bool ThreadLimitsPossible();

}  // namespace kelvara::testsupport
