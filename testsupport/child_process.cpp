/*
 * Runs a function or a program in a forked child under resource limits and reports how it ended
 * and what it wrote. RunInChild and RunProgram both wrap their work in a callable for Run, which
 * forks, has the child redirect its output and call ApplyLimits, and polls in the parent until the
 * child ends or its time is up. As root, a child barred from starting threads becomes the user
 * nobody, so RunProgram first places a ProgramCopy where that user can reach it. The remaining
 * functions tell a test beforehand whether such a run is possible.
 */
#include "testsupport/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace kelvara::testsupport {
namespace {

constexpr uid_t NobodyId = 65534;

// The tasks (threads included) whose real user is `user`: what RLIMIT_NPROC counts.
long TasksOfUser(uid_t user) {
  long count = 0;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return -1;
  while (const dirent* process = readdir(processes)) {
    // Processes are the entries with numeric names; /proc also holds others, such as "self" and
    // "meminfo".
    if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
    const std::string tasksPath = std::string("/proc/") + process->d_name + "/task";
    DIR* tasks = opendir(tasksPath.c_str());
    // A process may end between the listing and this call; it then no longer counts.
    if (tasks == nullptr) continue;
    while (const dirent* task = readdir(tasks)) {
      if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
      std::ifstream status(tasksPath + "/" + task->d_name + "/status");
      std::string line;
      while (std::getline(status, line)) {
        // The line lists the real, effective, saved and filesystem user ids in that order, so the
        // first number is the real one.
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        long real = -1;
        fields >> real;
        if (real == static_cast<long>(user)) ++count;
        break;
      }
    }
    closedir(tasks);
  }
  closedir(processes);
  return count;
}

// In the child, before its body or program: the limits. Returns false when one cannot be set.
bool ApplyLimits(const ChildLimits& limits) {
  if (limits.fileSize) {
    // An ignored signal stays ignored across execve, so this choice also reaches a program started
    // by RunProgram.
    std::signal(SIGXFSZ, limits.endOnFileSizeSignal ? SIG_DFL : SIG_IGN);
    const rlimit size{*limits.fileSize, *limits.fileSize};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) return false;
  }
  if (limits.noNewThreads) {
    // The group must change first: once the user is nobody, the process may no longer change its
    // group.
    if (geteuid() == 0 && (setgid(NobodyId) != 0 || setuid(NobodyId) != 0)) return false;
    // Counted after the change of user, so this child is included and the result is at least 1
    // unless /proc cannot be read. With 12 tasks running the limit becomes 12, and starting a
    // thirteenth fails.
    const long running = TasksOfUser(getuid());
    if (running < 1) return false;
    const rlimit tasks{static_cast<rlim_t>(running), static_cast<rlim_t>(running)};
    if (setrlimit(RLIMIT_NPROC, &tasks) != 0) return false;
  }
  // Last: the other steps allocate.
  if (limits.addressSpace) {
    const rlimit space{*limits.addressSpace, *limits.addressSpace};
    if (setrlimit(RLIMIT_AS, &space) != 0) return false;
  }
  return true;
}

std::string ReadAll(int descriptor) {
  std::string text;
  // The child wrote through a duplicate of this descriptor, which shares its file offset, so the
  // offset now stands at the end of the output.
  lseek(descriptor, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// An unnamed file for a child's output (the name is gone as soon as it is made).
int OutputFile() {
  char name[] = "/tmp/kelvara-child-XXXXXX";
  const int descriptor = mkstemp(name);
  if (descriptor >= 0) unlink(name);
  return descriptor;
}

// Forks; the child sends its output to two files, applies `limits` and runs `inChild`, which
// does not return. The parent waits for it at most `timeout`.
ChildOutcome Run(const std::function<void()>& inChild, const ChildLimits& limits,
                 std::chrono::milliseconds timeout) {
  ChildOutcome outcome;
  const int out = OutputFile();
  const int err = OutputFile();
  // Text still buffered at the fork would be copied into the child and written a second time, into
  // its captured output.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (!ApplyLimits(limits)) {
      std::fputs("could not set the child's limits\n", stderr);
      // _exit rather than exit: the child must not run the exit handlers it inherited from the
      // test process. Status 125 marks limits that could not be set, 126 a callable that returned.
      _exit(125);
    }
    inChild();
    _exit(126);
  }
  if (child < 0) {
    outcome.err = std::string("fork failed: ") + std::strerror(errno);
  } else {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
      // Does not block, so that the deadline can be checked between polls, which are 5 ms apart.
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        // Reaps the killed child, which would otherwise remain as a zombie. Its status is left
        // unused: a timed-out outcome has neither exited nor signalled set.
        waitpid(child, &status, 0);
        outcome.timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!outcome.timedOut && WIFEXITED(status)) {
      outcome.exited = true;
      outcome.exitCode = WEXITSTATUS(status);
    } else if (!outcome.timedOut && WIFSIGNALED(status)) {
      outcome.signalled = true;
      outcome.signal = WTERMSIG(status);
    }
    // Read after the child is gone, and after a timeout too, so what it wrote before being killed
    // is kept.
    outcome.out = ReadAll(out);
    outcome.err = ReadAll(err);
  }
  close(out);
  close(err);
  return outcome;
}

// A copy of a program, and of the shared libraries beside it, in a fresh directory every user may
// enter, removed with the object.
struct ProgramCopy {
  std::filesystem::path directory;
  std::filesystem::path program;

  bool Make(const std::filesystem::path& original, std::string& problem) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kelvara-program-XXXXXX";
    // mkdtemp replaces the X's in the string itself and creates the directory with access for its
    // owner alone, which is why the permissions are widened below.
    if (mkdtemp(pattern.data()) == nullptr) {
      problem = "no directory for a copy of the program: " + std::string(std::strerror(errno));
      return false;
    }
    directory = pattern;
    std::error_code error;
    std::filesystem::permissions(
        directory,
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
            std::filesystem::perms::others_exec,
        error);
    // The name "program" is just a placeholder: the check looks at the directories above the last
    // component, here down to the new directory itself.
    if (const std::optional<std::filesystem::path> closed =
            FirstDirectoryNobodyCannotEnter(directory / "program")) {
      problem = "the user nobody cannot enter " + closed->string() +
                ", where the copy of the program lies: set TMPDIR to a directory every user may "
                "enter";
      return false;
    }
    program = directory / original.filename();
    std::filesystem::copy_file(original, program, error);
    for (const auto& entry : std::filesystem::directory_iterator(original.parent_path(), error)) {
      // extension() gives the last suffix, so "libx.so" is copied and "libx.so.1" is not.
      if (entry.path().extension() == ".so") {
        std::filesystem::copy_file(entry.path(), directory / entry.path().filename(), error);
      }
    }
    if (error) {
      problem = "the program could not be copied for the user nobody: " + error.message();
      return false;
    }
    return true;
  }

  // Also runs after a failed Make, where the directory may already exist. An object must not be
  // copied, since the first of the two destroyed would delete the other's files; RunProgram builds
  // it in place.
  ~ProgramCopy() {
    std::error_code ignored;
    if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
  }
};

}  // namespace

std::string ChildOutcome::Describe() const {
  std::string text = timedOut    ? "killed after its time"
                     : exited    ? "exit " + std::to_string(exitCode)
                     : signalled ? "signal " + std::to_string(signal)
                                 : "did not run";
  return text + "; standard error: " + err;
}

ChildOutcome RunInChild(const std::function<int()>& body, const ChildLimits& limits,
                        std::chrono::milliseconds timeout) {
  return Run(
      [&body] {
        int status = 0;
        // An exception must not climb into the test framework's code in the child: it ends the
        // child as it would end a program.
        try {
          status = body();
        } catch (const std::exception& exception) {
          std::fprintf(stderr, "terminate called after throwing %s\n", exception.what());
          // Ends the child by SIGABRT, so the parent sees a signalled outcome instead of an exit
          // status.
          std::abort();
        } catch (...) {
          std::abort();
        }
        // _exit does not flush stdio, so output still buffered would be lost. The parent receives
        // the low 8 bits of the status: 256 arrives as 0.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
      },
      limits, timeout);
}

ChildOutcome RunProgram(const std::vector<std::string>& arguments, const ChildLimits& limits,
                        std::chrono::milliseconds timeout,
                        const std::vector<std::string>& environment) {
  // A child that becomes nobody runs a copy of the program where nobody can reach it.
  std::optional<ProgramCopy> copy;
  std::string program = arguments.empty() ? std::string() : arguments[0];
  if (limits.noNewThreads && geteuid() == 0 && !arguments.empty()) {
    copy.emplace();
    std::string problem;
    if (!copy->Make(arguments[0], problem)) {
      ChildOutcome skipped;
      skipped.skipped = problem;
      return skipped;
    }
    program = copy->program.string();
  }
  // Everything exec needs is made before the fork.
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    argv.push_back(const_cast<char*>(arguments[i].c_str()));
  }
  argv.push_back(nullptr);
  // The caller's variables come first because getenv returns the first match: a name given here
  // takes precedence over the same name inherited from this process.
  std::vector<std::string> variables(environment);
  for (char** variable = environ; *variable != nullptr; ++variable)
    variables.emplace_back(*variable);
  std::vector<char*> envp;
  // Pointers are taken once the vector is complete; growing it afterwards could move the strings
  // and leave them dangling.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  return Run(
      [&] {
        // execve does not search PATH, so the program must be given as a path. It returns only on
        // failure, and the child then exits with 127, as a shell does for a command not found.
        execve(argv[0], argv.data(), envp.data());
        std::perror("execve");
        _exit(127);
      },
      limits, timeout);
}

std::optional<std::filesystem::path> FirstDirectoryNobodyCannotEnter(
    const std::filesystem::path& path) {
  std::error_code unknown;
  const std::filesystem::path whole = std::filesystem::absolute(path, unknown);
  std::filesystem::path reached;
  // Walks down from the root and stops at the first closed directory: for /root/build/test, with
  // /root at mode 0700, it returns /root. The last component is not checked.
  for (const std::filesystem::path& part : whole.parent_path()) {
    reached /= part;
    struct stat status {};
    // A directory that cannot be examined, for instance because it does not exist, is reported as
    // closed.
    if (stat(reached.c_str(), &status) != 0) return reached;
    const bool nobodysOwn = status.st_uid == NobodyId;
    if (!(status.st_mode & (nobodysOwn ? S_IXUSR : S_IXOTH))) return reached;
  }
  return std::nullopt;
}

std::string WhyNobodyCannotReach(const std::filesystem::path& path) {
  // Without root the child keeps the user of the test, so there is nothing to check.
  if (geteuid() != 0) return {};
  const std::optional<std::filesystem::path> closed = FirstDirectoryNobodyCannotEnter(path);
  if (!closed) return {};
  return "the test's child runs as the user nobody, who cannot enter " + closed->string() +
         ": set TMPDIR to a directory every user may enter";
}

std::size_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  // The first field is the total size of the address space in pages: 25000 pages of 4096 bytes
  // make 102400000 bytes. A limit for a child can be set as this plus some headroom.
  if (!(statm >> pages)) return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// GCC announces sanitizers by macros, Clang through __has_feature. The test for __has_feature has
// its own nested #if because a preprocessor without it could not parse its use in the same
// condition.
bool SanitizerReservesMemory() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

bool ThreadLimitsPossible() {
  // Asks about the user the child would run as. Zero tasks is a valid answer, as nobody may be
  // running nothing yet; -1 means /proc could not be opened, and ApplyLimits would then fail.
  return TasksOfUser(geteuid() == 0 ? NobodyId : getuid()) >= 0;
}

}  // namespace kelvara::testsupport
