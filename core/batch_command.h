// The batch command, `kelvara-batch [options] DATAFILE`: load, run and save in one call, with the
// same core operations as the desktop window and the window's defaults (primary and secondary
// minima, all three methods, the default phase texts).
//
//   -o FILE               write the results file there (default: standard output, the exact
//                         bytes of the file)
//   --events LIST         comma list of 1 and 2: the EventTypes to time and write
//   --methods LIST        comma list of kwee, fourier, si
//   --phase E=START,END   the start and end phase texts of EventType E (1 to 4); repeatable
//   -h, --help            the usage text
//   --version             the version
//
// Texts that the window would show in a message box go to standard error, one line each; the
// repeats of one text within a stage (load, run, save) are folded into one line with a count.
// Exit status: 0 on success, 1 when the data file cannot be loaded (nothing is written) or the
// results file cannot be written, 2 for a bad command line (with a usage line).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/program_state.h"

namespace kelvara {

inline constexpr int BatchExitSuccess = 0;
inline constexpr int BatchExitFailure = 1;
inline constexpr int BatchExitUsage = 2;

inline constexpr const char* BatchUsageLine =
    "usage: kelvara-batch [-o FILE] [--events LIST] [--methods LIST] [--phase E=START,END]... "
    "DATAFILE";

// What the command line asks for.
struct BatchOptions {
  std::string dataFile;    // as typed
  std::string outputFile;  // as typed; empty: standard output
  Selection selection;
  PhaseTexts phaseTexts = DefaultPhaseTexts();
  bool showHelp = false;
  bool showVersion = false;
};

// Reads the arguments after the program name. Returns the options, or nothing with `problem` set
// to a one-line description of what is wrong.
std::optional<BatchOptions> ParseBatchArguments(const std::vector<std::string>& arguments,
                                                std::string& problem);

// Loads options.dataFile into `state`, runs, and writes the results file (to options.outputFile,
// or its bytes to `out`). Messages go to `err`. Returns the exit status. The working directory is
// the same afterwards as before (the reader and the writer change it while they work).
int RunBatch(const BatchOptions& options, ProgramState& state, std::ostream& out,
             std::ostream& err);

// The whole command: parse, then help, version or RunBatch. Returns the exit status.
int BatchCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace kelvara
