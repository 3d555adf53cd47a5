// The one rule for the files of a batch call: no output may reach a file the call reads (a data
// file, the --minima list: BatchInputs of app/batch_options.h) or another output, by any name.
// Names are compared as the files they reach (platform/same_file.h: device and inode, links
// followed, and names not made yet by their directory and name), every name looked at once, so
// that a call of thousands of files is checked in a time that grows with their number alone.
// The command checks before anything is read or written.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "app/batch_files.h"

namespace kelvara {

struct FileClash {
  // An output over a file the call reads would lose the user's data: the call fails (exit
  // status 1). Two outputs that meet make a bad command line (exit status 2).
  bool overAnInput = false;
  // What is wrong, naming both files as typed, without the program's "kelvara-batch: ":
  //   "sub/../data.csv: this is the data file data.csv: the results would replace the
  //    observations. Nothing was written."
  //   "--report and -o name the same file"
  // With several files the output is named with its data file ("the results of a.csv"), and
  // two outputs each with theirs ("'b.csv': --report and 'a.csv': -o name the same file").
  std::string problem;
};

// The first clash among the outputs and inputs of `files` (the jobs of one call), or nothing.
// Outputs meeting one another are looked for first, then outputs over inputs; a plots
// directory also clashes with an input in it whose name is that of a plot (event-*.png).
std::optional<FileClash> FindFileClash(std::span<const BatchFile> files);

}  // namespace kelvara
