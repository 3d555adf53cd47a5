// One batch job: load a data file, run with a selection and phase windows, and write the results
// file (or its bytes to a stream), then, where asked, the event report and the light-curve plots.
// It uses the same core operations as the desktop window; the command-line front end (arguments,
// help, exit status) is app/batch_command.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "core/event_windows.h"
#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

// Where the time of one job went, in milliseconds of the steady clock; a stage that did not run
// stays 0.
struct BatchTimings {
  double read = 0.0;     // loading the data file
  double windows = 0.0;  // finding the event windows
  double run = 0.0;      // wall time of timing every window by every selected method
  // The time spent inside each method, summed over the windows and the threads.
  double kwee = 0.0;
  double fourier = 0.0;
  double si = 0.0;
  double bootstrap = 0.0;  // the bootstrap errors, for the report and the plots
  double write = 0.0;      // the results file, the report and the plots

  // Adds another job's stages (the many-file command sums its files).
  BatchTimings& operator+=(const BatchTimings& other);
};

// The line --timings prints: every stage with one decimal, then `totalMilliseconds`, as in
// "timings: read=12.1 windows=0.3 run=3.2 kwee=0.9 fourier=9.8 si=0.7 bootstrap=0.0 write=1.9
// total=25.7 ms" (one line, no line end); the point is "." whatever the locale.
std::string TimingsLine(const BatchTimings& timings, double totalMilliseconds);

struct BatchJob {
  // Relative paths are taken as the operating system takes them: from the directory the command
  // was started in.
  std::filesystem::path dataFile;
  std::filesystem::path resultsFile;  // empty: the results file's bytes go to the results stream
  Selection selection;
  PhaseWindows phaseWindows = DefaultPhaseWindows();
  std::filesystem::path reportFile;      // empty: no event report
  std::filesystem::path plotsDirectory;  // empty: no plots
  std::optional<Ephemeris> ephemeris;    // the star's ephemeris, kept in the state after loading
  // The threads of the run and of the bootstrap: 0 chooses by the size of the file and the
  // machine. No result depends on it.
  int threadCount = 0;
  BatchTimings* timings = nullptr;  // filled when given
};

// How a job ended.
enum class BatchOutcome {
  Done,
  NotLoaded,   // the data file could not be loaded: nothing was written
  NotWritten,  // the results file, the report or a plot could not be written
};

// Draws the plots of the last run's events into a directory, reporting a failure to the sink;
// false on failure. The core cannot draw (it has no windowing toolkit): the program passes the
// light-curve view's writer in.
using PlotWriter = std::function<bool(
    const ProgramState& state, const std::filesystem::path& directory, const MessageSink& report)>;

// Runs `job` on `state`: loads the data file, runs, writes the results file (or its bytes to
// `results`), then the report and the plots by `writePlots` (both with the bootstrap errors,
// computed once). The first failure ends the job. Messages go to `messages`, one line each; the
// repeats of one text within a stage (load, run, save) are folded into one line with a count.
// A job with a plots directory needs `writePlots`.
BatchOutcome RunBatchJob(const BatchJob& job, ProgramState& state, std::ostream& results,
                         std::ostream& messages, const PlotWriter& writePlots = {});

}  // namespace kelvara
