#include "app/batch_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "format/message_text.h"
#include "io/file_error.h"
#include "platform/joined_thread.h"

namespace kelvara {
namespace {

using Clock = std::chrono::steady_clock;

// What one file's job left to be shown.
struct FileOutcome {
  std::string messages;  // its message lines, each naming the file
  bool failed = false;
  bool outOfMemory = false;  // it failed for want of memory
  bool finished = false;
  BatchTimings timings;
};

FileOutcome RunOneFile(const BatchFile& file, const PlotWriter& writePlots, bool timed) {
  FileOutcome outcome;
  std::ostringstream messages;
  std::ostringstream unused;  // every job here writes its results to a file
  BatchJob job = file.job;
  job.timings = timed ? &outcome.timings : nullptr;
  try {
    const auto state = std::make_unique<ProgramState>();
    outcome.failed = RunBatchJob(job, *state, unused, messages, writePlots) != BatchOutcome::Done;
  } catch (const std::bad_alloc&) {
    messages << BatchMessagePrefix << PrintableText(file.shownName) << ": "
             << FileErrorMessage(FileError::OutOfMemory) << '\n';
    outcome.failed = true;
  }
  outcome.messages = messages.str();
  // The job's stages report a want of memory as this message, the load among them.
  outcome.outOfMemory =
      outcome.failed &&
      outcome.messages.find(FileErrorMessage(FileError::OutOfMemory)) != std::string::npos;
  return outcome;
}

// Shows the files' messages in the order of the files, as far as they are finished, and the
// progress line.
class Reporter {
 public:
  Reporter(const std::vector<BatchFile>& files, std::vector<FileOutcome>& outcomes,
           std::ostream& out, bool showProgress)
      : files_(files), outcomes_(outcomes), out_(out), showProgress_(showProgress) {}

  void Finished(std::size_t index, FileOutcome outcome) {
    const std::lock_guard<std::mutex> lock(mutex_);
    outcomes_[index] = std::move(outcome);
    outcomes_[index].finished = true;
    ++finished_;
    bool cleared = false;
    while (shown_ < outcomes_.size() && outcomes_[shown_].finished) {
      std::string& text = outcomes_[shown_].messages;
      if (!text.empty()) {
        if (!cleared) ClearProgress();
        cleared = true;
        out_ << text;
        text.clear();
        text.shrink_to_fit();
      }
      ++shown_;
    }
    Progress(files_[index].shownName);
    out_.flush();
  }

  // Clears the progress line at the end.
  void Done() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ClearProgress();
    out_.flush();
  }

 private:
  // "[123/4000] sky-0123.csv" on one terminal line, redrawn at most ten times a second, once
  // the run has taken more than a second.
  void Progress(const std::string& name) {
    if (!showProgress_) return;
    const Clock::time_point now = Clock::now();
    if (now - started_ < std::chrono::seconds(1) || now - drawn_ < std::chrono::milliseconds(100))
      return;
    drawn_ = now;
    out_ << "\r[" << finished_ << '/' << files_.size() << "] " << PrintableText(name) << "\x1b[K";
    progressShown_ = true;
  }
  void ClearProgress() {
    if (!progressShown_) return;
    out_ << "\r\x1b[K";
    progressShown_ = false;
  }

  const std::vector<BatchFile>& files_;
  std::vector<FileOutcome>& outcomes_;
  std::ostream& out_;
  const bool showProgress_;
  std::mutex mutex_;
  std::size_t finished_ = 0;
  std::size_t shown_ = 0;
  const Clock::time_point started_ = Clock::now();
  Clock::time_point drawn_{};
  bool progressShown_ = false;
};

// The plots of every file drawn on the thread that made this object, the main thread: the
// windowing toolkit wants its application object there, and one made on a passing thread leaves
// that thread's toolkit data behind when it ends. A file's thread hands its plots over and waits
// for them (the plots take most of such a file's time anyway, one file at a time).
class PlotsOnThisThread {
 public:
  explicit PlotsOnThisThread(const PlotWriter& draw) : draw_(draw) {}

  // The writer the files' threads call.
  PlotWriter HandOver() {
    return [this](const ProgramState& state, const std::filesystem::path& directory,
                  const MessageSink& report) {
      Request request{&state, &directory, &report};
      std::unique_lock<std::mutex> lock(mutex_);
      waiting_.push_back(&request);
      changed_.notify_all();
      changed_.wait(lock, [&] { return request.done; });
      return request.drawn;
    };
  }

  // Draws what is handed over until `workers` threads have said that they are done.
  void Serve(int workers) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !waiting_.empty() || done_ == workers; });
      if (waiting_.empty()) return;
      Request* const request = waiting_.front();
      waiting_.pop_front();
      lock.unlock();
      const bool drawn = draw_(*request->state, *request->directory, *request->report);
      lock.lock();
      request->drawn = drawn;
      request->done = true;
      changed_.notify_all();
    }
  }

  void WorkerDone() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    changed_.notify_all();
  }

 private:
  struct Request {
    const ProgramState* state;
    const std::filesystem::path* directory;
    const MessageSink* report;
    bool done = false;
    bool drawn = false;
  };
  const PlotWriter& draw_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Request*> waiting_;
  int done_ = 0;
};

}  // namespace

int RunBatchFiles(const std::vector<BatchFile>& files, std::ostream& messages,
                  const BatchFilesOptions& options, const PlotWriter& writePlots) {
  std::vector<FileOutcome> outcomes(files.size());
  Reporter reporter(files, outcomes, messages, options.showProgress);
  const bool timed = options.timings != nullptr;

  const std::size_t threads =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(options.threadCount, 1)),
                            std::max<std::size_t>(files.size(), 1));
  // With plots on several threads this thread draws them and the files go to the others.
  const bool drawHere = writePlots && threads > 1;
  PlotsOnThisThread plots(writePlots);
  const PlotWriter filesWriter = drawHere ? plots.HandOver() : writePlots;

  // Each thread takes the next file not yet taken; a file's job depends on that file alone. A
  // file that runs out of memory is held back: if other files were worked on beside it, it is
  // timed again alone once they are done, with all the memory (its messages those of that run),
  // so that the files written under a memory limit do not depend on the number of threads.
  std::atomic<std::size_t> next{0};
  std::mutex heldMutex;
  std::vector<std::pair<std::size_t, FileOutcome>> held;
  const auto take = [&](const PlotWriter& writer) {
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < files.size();
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      FileOutcome outcome = RunOneFile(files[i], writer, timed);
      if (!outcome.outOfMemory) {
        reporter.Finished(i, std::move(outcome));
        continue;
      }
      const std::lock_guard<std::mutex> lock(heldMutex);
      held.emplace_back(i, std::move(outcome));
    }
  };
  const auto work = [&] {
    take(filesWriter);
    if (drawHere) plots.WorkerDone();
  };
  // The helpers' stacks are unmapped when they are joined (platform/joined_thread.h); no more
  // threads to be had, those started and this one do the rest.
  std::vector<std::unique_ptr<JoinedThread>> helpers;
  for (std::size_t k = drawHere ? 0 : 1; k < threads; ++k) {
    try {
      helpers.push_back(std::make_unique<JoinedThread>());
    } catch (const std::bad_alloc&) {
      break;
    }
    if (!helpers.back()->Start(work)) {
      helpers.pop_back();
      break;
    }
  }
  const std::size_t fileWorkers = helpers.size() + (drawHere && !helpers.empty() ? 0 : 1);
  if (drawHere && !helpers.empty()) {
    plots.Serve(static_cast<int>(helpers.size()));
  } else {
    take(writePlots);
  }
  for (const std::unique_ptr<JoinedThread>& helper : helpers) helper->Join();
  helpers.clear();
  std::sort(held.begin(), held.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [i, outcome] : held) {
    reporter.Finished(
        i, fileWorkers > 1 ? RunOneFile(files[i], writePlots, timed) : std::move(outcome));
  }
  reporter.Done();

  int failed = 0;
  for (const FileOutcome& outcome : outcomes) {
    if (outcome.failed) ++failed;
    if (timed) *options.timings += outcome.timings;
  }
  return failed;
}

}  // namespace kelvara
