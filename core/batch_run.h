// One batch job: load a data file, run with a selection and phase windows, and write the results
// file (or its bytes to a stream), then, where asked, the event report and the light-curve plots.
// It uses the same core operations as the desktop window; the command-line front end (arguments,
// help, exit status) is app/batch_command.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>

#include "core/event_windows.h"
#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

// Loads the job's observations in place of the data-file reader (an imported light curve: the
// core cannot read those formats, the command passes the import in); false after reporting why.
using ObservationLoader = std::function<bool(ProgramState& state, const MessageSink& report)>;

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
  ObservationLoader load;                // empty: the data file is read by ReadDataFile
  std::filesystem::path dataOutputFile;  // empty: the loaded table is not saved as a data file
};

// How a job ended.
enum class BatchOutcome {
  Done,
  NotLoaded,   // the data file could not be loaded: nothing was written
  NotWritten,  // the results file, the report, a plot or the saved data file could not be written
};

// Draws the plots of the last run's events into a directory, reporting a failure to the sink;
// false on failure. The core cannot draw (it has no windowing toolkit): the program passes the
// light-curve view's writer in.
using PlotWriter = std::function<bool(
    const ProgramState& state, const std::filesystem::path& directory, const MessageSink& report)>;

// Runs `job` on `state`: loads the data file (by `job.load` where given), saves the table as a
// data file where asked, runs, writes the results file (or its bytes to
// `results`), then the report and the plots by `writePlots` (both with the bootstrap errors,
// computed once). The first failure ends the job. Messages go to `messages`, one line each; the
// repeats of one text within a stage (load, run, save) are folded into one line with a count.
// A job with a plots directory needs `writePlots`.
BatchOutcome RunBatchJob(const BatchJob& job, ProgramState& state, std::ostream& results,
                         std::ostream& messages, const PlotWriter& writePlots = {});

}  // namespace kelvara
