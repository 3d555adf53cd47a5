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
#include <utility>
#include <vector>

#include "core/event_windows.h"
#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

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
  // Each path above as the user typed it, for the messages: a message about a file (or a file
  // inside a directory) above names it so.
  std::vector<std::pair<std::filesystem::path, std::string>> typedNames;
  bool verbose = false;  // also print the run's summary ("8 minima timed: ...")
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
// computed once). The first failure ends the job. The results file or the report named as the
// data file itself is refused before anything is read (NotWritten). Messages go to `messages`,
// one line each, "kelvara-batch: FILE:LINE: TEXT" (FILE as typed; "FILE: TEXT" for a message about
// a whole file, "TEXT" for one about no file); the repeats of one message within a stage (load,
// run, save) are folded into one line with a count. A run that found no minimum adds a warning
// line; a verbose job prints the run's summary.
// A job with a plots directory needs `writePlots`.
BatchOutcome RunBatchJob(const BatchJob& job, ProgramState& state, std::ostream& results,
                         std::ostream& messages, const PlotWriter& writePlots = {});

}  // namespace kelvara
