// The batch command, `kelvara-batch [options] DATAFILE`: load, run and save in one call, with the
// same core operations as the desktop window and the window's defaults (primary and secondary
// minima, all three methods, the default phase texts).
//
//   -o FILE               write the results file there (default: standard output, the exact
//                         bytes of the file)
//   --events LIST         comma list of 1 and 2: the EventTypes to time and write
//   --methods LIST        comma list of kwee, fourier, si
//   --phase E=START,END   the start and end phase texts of EventType E (1 to 4); repeatable
//   --report FILE         also write the event report there: one line per event and method
//                         with the bootstrap error (core/event_report.h)
//   --plots DIR           also write one PNG light-curve plot per timed event into DIR
//                         (made when missing); needs the build with the desktop program
//   -h, --help            the usage text
//   --version             the version
//
// Texts that the window would show in a message box go to standard error, one line each; the
// repeats of one text within a stage (load, run, save) are folded into one line with a count.
// Exit status: 0 on success, 1 when the data file cannot be loaded (nothing is written) or the
// results file, the report or a plot cannot be written, 2 for a bad command line (with a usage
// line).
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

inline constexpr int BatchExitSuccess = 0;
inline constexpr int BatchExitFailure = 1;
inline constexpr int BatchExitUsage = 2;

inline constexpr const char* BatchUsageLine =
    "usage: kelvara-batch [-o FILE] [--events LIST] [--methods LIST] [--phase E=START,END]... "
    "[--report FILE] [--plots DIR] DATAFILE";

// What the command line asks for.
struct BatchOptions {
  std::string dataFile;    // as typed
  std::string outputFile;  // as typed; empty: standard output
  Selection selection;
  PhaseTexts phaseTexts = DefaultPhaseTexts();
  std::string reportFile;      // as typed; empty: no report
  std::string plotsDirectory;  // as typed; empty: no plots
  bool showHelp = false;
  bool showVersion = false;
};

// Draws the plots of the last run's events into a directory, reporting a failure to the sink;
// false on failure. The core cannot draw (it has no windowing toolkit): the program passes the
// light-curve view's writer in.
using PlotWriter = std::function<bool(const ProgramState& state, const std::string& directory,
                                      const MessageSink& report)>;

// Reads the arguments after the program name. Returns the options, or nothing with `problem` set
// to a one-line description of what is wrong.
std::optional<BatchOptions> ParseBatchArguments(const std::vector<std::string>& arguments,
                                                std::string& problem);

// Loads options.dataFile into `state`, runs, and writes the results file (to options.outputFile,
// or its bytes to `out`), then, with --report, the event report, and with --plots, the plots by
// `writePlots` (both with the bootstrap errors, computed once). The first failure ends the
// command. Messages go to `err`.
// Returns the exit status; --plots without a writer is refused with status 2 before anything is
// read. The working directory is the same afterwards as before (the reader and the writer change
// it while they work).
int RunBatch(const BatchOptions& options, ProgramState& state, std::ostream& out, std::ostream& err,
             const PlotWriter& writePlots = {});

// The whole command: parse, then help, version or RunBatch. Returns the exit status.
int BatchCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                 const PlotWriter& writePlots = {});

}  // namespace kelvara
