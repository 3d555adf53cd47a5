// The jobs of a command line: the one job of `kelvara-batch [options] DATAFILE`, and with
// --output-dir one per DATAFILE with its own outputs in the directories named. Relative names are
// taken from the directory the command was started in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_files.h"
#include "app/batch_options.h"

namespace kelvara {

// A name as typed, taken from `startDirectory` when it is relative; empty stays empty.
std::filesystem::path Resolved(const std::filesystem::path& startDirectory,
                               const std::string& typed);

// The job of the DATAFILE typed `dataFile`: the command line's choices, its outputs' paths (from
// BatchOutputs) and their names as typed, and for --import its loader.
BatchJob MakeBatchJob(const BatchCommandLine& line, const std::string& dataFile,
                      const std::filesystem::path& startDirectory);

// The job of a one-file command line, as the command runs it (its DATAFILE line.dataFile). That
// no output reaches a file the job reads or another output is FindFileClash's to check
// (app/file_clashes.h).
BatchJob MakeBatchJob(const BatchCommandLine& line, const std::filesystem::path& startDirectory);

// The jobs of --output-dir: for DATAFILE ".../NAME.EXT", DIR/NAME.results.csv, and where asked
// REPORTDIR/NAME.report.csv and PLOTSDIR/NAME-plots/ (the suffixes of BatchOutputs). Nothing
// with `problem` set when two files would write the same names, or when an output would reach
// another output or a file the call reads (FindFileClash); `overAnInput` (when given) says
// which: the command exits with status 1 for an output over an input, else with 2. The time
// grows with the number of files alone: no job copies the command line, which holds every
// DATAFILE.
std::optional<std::vector<BatchFile>> MakeBatchFiles(const BatchCommandLine& line,
                                                     const std::filesystem::path& startDirectory,
                                                     std::string& problem,
                                                     bool* overAnInput = nullptr);

}  // namespace kelvara
