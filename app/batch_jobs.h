// The jobs of a command line: the one job of `kelvara-batch [options] DATAFILE...` (several
// DATAFILEs of an import are one star's, stitched), and with --output-dir one per DATAFILE, or one
// per target of a --targets file, with its own outputs in the directories named. Relative names
// are taken from the directory the command was started in.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/batch_files.h"
#include "app/batch_options.h"

namespace kelvara {

// A name as typed, taken from `startDirectory` when it is relative; empty stays empty.
std::filesystem::path Resolved(const std::filesystem::path& startDirectory,
                               const std::string& typed);

// The job of the DATAFILEs typed `dataFiles` (the first the data file, the others, for an
// import, the further files of the same star): the command line's choices, its outputs' paths
// (from BatchOutputs) and every name as typed, and for --import its loader.
BatchJob MakeBatchJob(const BatchCommandLine& line, std::span<const std::string> dataFiles,
                      const std::filesystem::path& startDirectory);

// The job of a one-file command line, as the command runs it (its DATAFILEs line.dataFiles).
// That no output reaches a file the job reads or another output is FindFileClash's to check
// (app/file_clashes.h).
BatchJob MakeBatchJob(const BatchCommandLine& line, const std::filesystem::path& startDirectory);

// One job of --output-dir: the name its outputs are named by, its command line (its DATAFILEs,
// and for a target its own ephemeris and star), and how messages about it name it.
struct OutputUnit {
  std::string name;
  BatchCommandLine line;
  std::string where;  // 'sky.csv', or 'targets.csv:3'
};

// The units of the DATAFILEs of `line`: one a file, named by the file's name without the
// extension; each unit's command line is the common one with that file alone (no copy of every
// file's name for each of them).
std::vector<OutputUnit> FileUnits(const BatchCommandLine& line);

// The jobs of --output-dir for `units`: for a unit NAME, DIR/NAME.results.csv, and where asked
// REPORTDIR/NAME.report.csv and PLOTSDIR/NAME-plots/ (the suffixes of BatchOutputs). Nothing
// with `problem` set when two units would write the same names, or when an output would reach
// another output or a file the call reads (FindFileClash); `overAnInput` (when given) says
// which: the command exits with status 1 for an output over an input, else with 2. The time
// grows with the number of units alone.
std::optional<std::vector<BatchFile>> MakeBatchFilesOf(std::vector<OutputUnit> units,
                                                       const BatchCommandLine& line,
                                                       const std::filesystem::path& startDirectory,
                                                       std::string& problem,
                                                       bool* overAnInput = nullptr);

// The jobs of --output-dir over the DATAFILEs: MakeBatchFilesOf(FileUnits(line), ...).
std::optional<std::vector<BatchFile>> MakeBatchFiles(const BatchCommandLine& line,
                                                     const std::filesystem::path& startDirectory,
                                                     std::string& problem,
                                                     bool* overAnInput = nullptr);

}  // namespace kelvara
