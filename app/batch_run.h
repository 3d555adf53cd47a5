// One batch job: load a data file, run with a selection and phase windows, and write the results
// file (or its bytes to a stream), then, where asked, the event report and the light-curve plots.
// It uses the same core operations as the desktop window; the command-line front end (arguments,
// help, exit status) is app/batch_command.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/batch_oc.h"
#include "core/event_windows.h"
#include "core/program_state.h"
#include "methods/message_sink.h"
#include "methods/profile_entries.h"
#include "oc/ephemeris_fit.h"
#include "oc/oc_points.h"

namespace kelvara {

// Where the time of one job went, in milliseconds of the steady clock; a stage that did not run
// stays 0.
struct BatchTimings {
  double read = 0.0;     // loading the data file
  double windows = 0.0;  // finding the event windows
  double run = 0.0;      // wall time of timing every window by every selected method
  // [m]: the time spent inside method m, summed over the windows and the threads (element 0
  // unused).
  std::array<double, TimingMethodCount + 1> method{};
  double bootstrap = 0.0;  // the bootstrap errors, for the report and the plots
  double write = 0.0;      // the results file, the report and the plots

  // Adds another job's stages (the many-file command sums its files).
  BatchTimings& operator+=(const BatchTimings& other);
};

// The line --timings prints: every stage with one decimal (each method's by its key, in the
// list's order), then `totalMilliseconds`, as in "timings: read=12.1 windows=0.3 run=3.2
// kwee=0.9 fourier=9.8 si=0.7 bootstrap=0.0 write=1.9 total=25.7 ms" (one line, no line end);
// the point is "." whatever the locale.
std::string TimingsLine(const BatchTimings& timings, double totalMilliseconds);

// Loads the job's observations in place of the data-file reader (an imported light curve: the
// core cannot read those formats, the command passes the import in); false after reporting why.
using ObservationLoader = std::function<bool(ProgramState& state, const MessageSink& report)>;

// The O - C analysis's part (minima list, models, their outputs) is an OcJob (app/batch_oc.h).
struct BatchJob : OcJob {
  // Relative paths are taken as the operating system takes them: from the directory the command
  // was started in.
  std::filesystem::path dataFile;
  // The further files of one star's stitched light curve (an import of several files), read with
  // the data file by the job's loader.
  std::vector<std::filesystem::path> moreDataFiles;
  std::filesystem::path targetsFile;  // the --targets file the job's target comes from, if any
  std::filesystem::path resultsFile;  // empty: the results file's bytes go to the results stream
  Selection selection;
  PhaseWindows phaseWindows = DefaultPhaseWindows();
  // How the run makes its windows (phase windows, or about the minima the ephemeris predicts) and
  // the local baseline it takes out of them.
  WindowChoice windowChoice;
  // [e]: the user gave EventType e's phase window. The others are set about the eclipses of an
  // ephemeris the loader found from the light curve (FoundEclipsePhaseTexts), where it found one.
  PerEventType<bool> phaseWindowsGiven;
  bool secondaryPhaseGiven = false;  // --secondary-phase: the found secondary's phase is not taken
  // Where the lines of an ephemeris found from the light curve (FoundEphemerisLines) go, before
  // anything else the job prints: the results stream, or the message stream (when the results
  // file's bytes go to the results stream, so that a pipe of them holds the results alone).
  bool foundLinesToMessages = false;
  std::filesystem::path reportFile;      // empty: no event report
  std::filesystem::path plotsDirectory;  // empty: no plots
  std::optional<Ephemeris> ephemeris;    // the star's ephemeris, kept in the state after loading
  ObservationLoader load;                // empty: the data file is read by ReadDataFile
  std::filesystem::path dataOutputFile;  // empty: the loaded table is not saved as a data file
  // Each path above as the user typed it, for the messages: a message about a file (or a file
  // inside a directory) above names it so.
  std::vector<std::pair<std::filesystem::path, std::string>> typedNames;
  bool verbose = false;  // also print the run's summary ("8 minima timed: ...")
  // The bootstrap errors also without a report, plots or O - C outputs, for a caller that reads
  // them from the state after the job (the Python module's tables).
  bool bootstrapErrors = false;
  // A message that concerns no file (the Fourier fit's, the run's summary) names the data file
  // too, as in "kelvara-batch: sky.csv: Singular matrix 2": one job among many.
  bool everyMessageNamesTheDataFile = false;

  // The threads of the reading, the run and the bootstrap: 0 chooses by the size of the file
  // and the machine. No result depends on it.
  int threadCount = 0;
  BatchTimings* timings = nullptr;  // filled when given
  // The model method's fits, had when the selection runs it and the state has none yet
  // (app/profile_plugin.h); without them its times fall back.
  ProfileFitsSource profileFits;
};

// A file as the user typed it: the typed name (BatchJob::typedNames) of the job's path it is, or
// of the directory it lies in; otherwise `file` itself.
std::string TypedName(const BatchJob& job, const std::string& file);

// What every message of the batch command begins with.
inline constexpr char BatchMessagePrefix[] = "kelvara-batch: ";

// How a job ended.
enum class BatchOutcome {
  Done,
  NotLoaded,   // the data file could not be loaded: nothing was written
  NotWritten,  // the results file, the report, a plot or the saved data file could not be written
  NotFitted,   // the ephemeris fit could not be made (too few minima, a singular design)
};

// Draws the plots of the last run's events into a directory, reporting a failure to the sink;
// false on failure. The core cannot draw (it has no windowing toolkit): the program passes the
// light-curve view's writer in.
using PlotWriter = std::function<bool(
    const ProgramState& state, const std::filesystem::path& directory, const MessageSink& report)>;

// Runs `job` on `state`: loads the data file (by `job.load` where given), runs, writes the
// results file (or its bytes to
// `results`), then the report and the plots by `writePlots` (both with the bootstrap errors,
// computed once). The first failure ends the job. That no output reaches the data file, the
// --minima list or another output is for the caller to check first (app/file_clashes.h, as the
// command does). Messages go to `messages`,
// one line each, "kelvara-batch: FILE:LINE: TEXT" (FILE as typed; "FILE: TEXT" for a message about
// a whole file, "TEXT" for one about no file); the repeats of one message within a stage (load,
// run, save) are folded into one line with a count. A run that found no minimum adds a warning
// line; a verbose job prints the run's summary.
// A job with a plots directory needs `writePlots`.
//
// The O - C analysis comes last (app/batch_oc.h): the earlier minima list is read, and the
// ephemeris and the time standards checked, right after the load, so that a fault there writes
// nothing; after the plots, the models are fitted, the merged list, its LaTeX table, the O-C
// diagram (drawn by `writeOcPlot`: a job with an O-C plot file needs it) and the sampler's chain
// written, and the fitted elements printed to `results`, after the results file's bytes when
// those go there too, as lines "name=value" (EphemerisFitLines, oc/models/fit_lines.h). A job
// without a data file makes the O - C analysis of its list alone.
BatchOutcome RunBatchJob(const BatchJob& job, ProgramState& state, std::ostream& results,
                         std::ostream& messages, const PlotWriter& writePlots = {},
                         const OcPlotWriter& writeOcPlot = {});

// What the batch command prints of an ephemeris found from the light curve, one "name=value"
// line each, the numbers the shortest texts that read back as the same doubles:
//   period=P ±p (days), epoch=E ±e (a full Julian date of a primary minimum on the table's
//   standard), secondary_phase=, primary_depth=, secondary_depth= (in depth_unit), depth_unit=mag
//   or flux (relative flux of the light outside the eclipses), primary_width=, secondary_width=
//   (phase), method=, flags= (joined by ";", empty when none);
//   with the ephemeris `given` too, how the found one differs from it:
//   given_period_difference=found - given ±p (days), given_epoch_oc=O - C of the found epoch
//   against the given ephemeris ±e (days), given_epoch_cycle=its cycle number.
std::string FoundEphemerisLines(const FoundEphemeris& found, const std::optional<Ephemeris>& given);

// The job's first stage alone: loads its data file into `state` (by `job.load` where given) and
// keeps the job's ephemeris there, printing the stage's messages to `messages` as RunBatchJob
// does; false when the data could not be loaded.
bool LoadBatchJobData(const BatchJob& job, ProgramState& state, std::ostream& messages);

}  // namespace kelvara
