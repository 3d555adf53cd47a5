// The command line of `kelvara-batch [options] DATAFILE`: the table of options, from which both
// the parser and the --help text are made, and the reading of the arguments. The manual page
// packaging/kelvara-batch.1 lists the same options (a test checks it).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_run.h"
#include "core/event_windows.h"
#include "core/program_state.h"
#include "import/import_light_curve.h"
#include "io/minima_table.h"
#include "oc/ephemeris_fit.h"
#include "oc/models/fit_options.h"
#include "oc/models/model_catalog.h"

namespace kelvara {

// What the command line asks for; names as typed.
struct BatchCommandLine {
  std::string dataFile;                // the first (with --output-dir maybe not the only) DATAFILE
  std::vector<std::string> dataFiles;  // every DATAFILE, in the order given
  // The arguments that are not DATAFILEs (the options and their values, without a "--"), in
  // their order: with any DATAFILEs after a "--", the same command line.
  std::vector<std::string> optionArguments;
  std::string outputFile;  // empty: standard output
  Selection selection;
  PhaseTexts phaseTexts = DefaultPhaseTexts();  // as typed; read by the number-from-text rule
  PerEventType<bool> phaseTyped;                // [e]: --phase e=... was given
  bool phaseGiven = false;                      // --phase given at least once
  // How an import's windows are made (--windows, --secondary-phase, --eclipse-width,
  // --baseline); unset: the defaults an import takes (MakeWindowChoice).
  std::optional<WindowSource> windows;
  std::optional<double> secondaryPhase;
  std::array<std::optional<EclipseDuration>, TimedEventTypeCount + 1> eclipseDuration{};
  std::optional<BaselineModel> baseline;
  std::string reportFile;              // empty: no report
  std::string plotsDirectory;          // empty: no plots
  std::optional<Ephemeris> ephemeris;  // --ephemeris EPOCH,PERIOD
  // O - C analysis.
  std::string minimaFile;                      // --minima FILE: earlier minima to merge
  std::optional<MinimaColumns> minimaColumns;  // --minima-columns SPEC
  std::vector<oc::OcModel> fitModels;          // --fit MODEL[,MODEL...]
  std::optional<oc::ErrorMethod> errors;       // --errors covariance|mcmc
  std::optional<std::uint64_t> seed;           // --seed N
  std::string chainFile;                       // --chain FILE
  std::optional<double> binaryMass;            // --binary-mass M
  std::optional<double> inclination;           // --inclination DEG
  bool fitInclination = false;                 // --fit-inclination
  std::string ocListFile;                      // --oc-list FILE
  std::string ocLatexFile;                     // --oc-latex FILE
  std::string ocPlotFile;                      // --oc-plot FILE.png
  // Every option given, by its name ("--fit"), for the checks of what goes together.
  std::vector<std::string> givenOptions;
  // --import FORMAT and the options that go with it; the settings' format and ephemeris are
  // filled when the job is made.
  std::optional<LightCurveFormat> importFormat;
  ImportSettings import;
  std::optional<double> ra, dec;      // --ra, --dec, in degrees
  std::string firstImportOption;      // the first option given that needs --import
  bool magnitudeColumnGiven = false;  // --mag-column
  bool fluxColumnGiven = false;       // --flux-column
  bool filterGiven = false;           // --filter
  bool qualityGiven = false;          // --quality (in import.read.quality)
  // --find-ephemeris: the ephemeris found from the light curve itself, searched from --min-period
  // to --max-period (days; the search's defaults where not given).
  bool findEphemeris = false;
  std::optional<double> minPeriod, maxPeriod;
  std::string saveDataFile;  // --save-data FILE; empty: none
  bool verbose = false;      // -v: the run's summary on standard error
  // --output-dir DIR: one results file per DATAFILE in DIR (several DATAFILEs then allowed);
  // --report and --plots then name directories. Empty: the one-file command. Without it, several
  // DATAFILEs of an import are one target, their curves stitched.
  std::string outputDirectory;
  // --targets FILE: with --output-dir, the targets to time, one a row (app/batch_targets.h), in
  // place of DATAFILEs.
  std::string targetsFile;
  int threadCount = 0;       // --threads N; 0: not given
  bool showTimings = false;  // --timings
  bool showHelp = false;
  bool showVersion = false;
};

// One option: its name ("--events", or "-o"), another name for it ("-h" for "--help"), the name
// of its value in the help text (empty for an option without a value), its help (lines joined
// by '\n', each at most 56 characters), and what it does with its value.
struct BatchOutput;
struct BatchOption {
  std::string_view name;
  std::string_view alias;
  std::string_view valueName;
  std::string_view help;
  // Stores the value in `line`; false with `problem` set when the value is not good.
  bool (*apply)(const std::string& value, BatchCommandLine& line, std::string& problem);
  // The option of an output (BatchOutputs) takes its name, help and parsing from there.
  const BatchOutput* output = nullptr;
};

// Every option, in the order of the help text.
std::span<const BatchOption> BatchOptions();

// The files the command writes, one entry each: the option that names it, what it writes, and
// where it goes with --output-dir. From this table come the options' parsing and help, the paths
// of the job, the names of the messages and the check that no output reaches a file the call
// reads (every DATAFILE, the --minima list: BatchInputs) or another output (app/file_clashes.h),
// by any name. A new export format is a row here and its writer's stage in RunBatchJob.
struct BatchOutput {
  std::string_view option;     // "-o", "--report", ...
  std::string_view valueName;  // "FILE", "DIR"
  std::string_view help;       // the option's help, as BatchOption::help
  // What it writes, in "the results would replace the observations".
  std::string_view what;
  std::string BatchCommandLine::*typed;   // the name as typed
  std::filesystem::path BatchJob::*path;  // where the job writes it
  // With --output-dir: each DATAFILE's own output is NAME plus this in the directory named by
  // `directory` (NAME the file's name without its extension); empty for an output of one star
  // alone (the O - C analysis, the saved table), which --output-dir refuses.
  std::string_view perFileSuffix;
  std::string BatchCommandLine::*directory = nullptr;
  bool isDirectory = false;  // a directory of files (the plots), made when missing
};

// Every output, in the order in which the job writes them.
std::span<const BatchOutput> BatchOutputs();

// The files a call reads, which no output may reach: the data files (a stitched target's every
// file), the earlier minima list, the targets file.
struct BatchInput {
  std::string_view option;  // "--minima"; empty for a DATAFILE
  std::string_view what;    // "the data file"
  std::string_view holds;   // "the observations": what an output over it would replace
  std::vector<std::filesystem::path> (*paths)(const BatchJob& job);  // the job's, empty ones too
};

std::span<const BatchInput> BatchInputs();

inline constexpr std::string_view BatchUsageLine =
    "usage: kelvara-batch [-o FILE] [--events LIST] [--methods LIST [--shape each|shared]] "
    "[--phase E=START,END]... "
    "[--report FILE] [--plots DIR] [--ephemeris EPOCH,PERIOD] [--minima FILE "
    "[--minima-columns SPEC]] [--fit MODEL[,MODEL...] [--errors covariance|mcmc] [--seed N] "
    "[--chain FILE] [--binary-mass M] [--inclination DEG] [--fit-inclination]] [--oc-list FILE] "
    "[--oc-latex FILE] [--oc-plot FILE.png] [--import FORMAT [--ra RA "
    "--dec DEC] [--time-column C] [--time-standard S] [--time-offset X] [--mag-column C | "
    "--flux-column C] [--filter F] [--observer TEXT] [--target TEXT] [--from T] [--to T] "
    "[--output-time S] [--quality MASK] [--exposure S] [--windows phase|ephemeris] "
    "[--secondary-phase X] [--eclipse-width W[,W2]] [--baseline none|linear|quadratic] "
    "[--find-ephemeris [--min-period DAYS] [--max-period DAYS]]] [--save-data FILE] [-v] "
    "[--threads N] [--timings] [--output-dir DIR [--targets FILE]] DATAFILE... (or, for a minima "
    "list alone, --minima FILE and the O-C options)";

// The most threads that --threads and KELVARA_THREADS take.
inline constexpr int MaxBatchThreads = 1024;

// A count of threads as --threads and KELVARA_THREADS take it: a whole number from 1 to
// MaxBatchThreads, or nothing.
std::optional<int> ThreadCountFromText(std::string_view text);

// The windows of the command line's run: for an import, windows about the minima the ephemeris
// predicts unless --windows phase or a --phase asks for phase windows, with the default local
// baseline (DefaultBaselineModel) unless --baseline chooses; for a data file phase windows and
// no baseline.
WindowChoice MakeWindowChoice(const BatchCommandLine& line);

// The --help text: the usage line, what the command does, every option, the exit status.
std::string BatchHelpText();

// Finds an option of the table by its name or alias, or null.
const BatchOption* FindBatchOption(std::string_view name);

// Makes the import's coordinates of --ra and --dec, which go together; false with `problem` set
// when only one is given.
bool PairCoordinates(BatchCommandLine& line, std::string& problem);

// Reads the arguments after the program name. Returns the command line, or nothing with
// `problem` set to a one-line description of what is wrong.
std::optional<BatchCommandLine> ParseBatchArguments(const std::vector<std::string>& arguments,
                                                    std::string& problem);

}  // namespace kelvara
