// kelvara-batch --output-dir DIR --import FORMAT --targets FILE: the targets to time, one a row of
// a comma-separated file whose first line names its columns (any order; case as shown):
//   file             a file, or a glob pattern (* ? [...]) for a target of several files, which
//                    are stitched into one light curve; a relative one is taken in the targets
//                    file's directory; the pattern is matched by the C library (glob(3), no shell)
//                    and the files taken in the byte order of their names
//   epoch, period    the target's ephemeris, as --ephemeris takes them; with --find-ephemeris
//                    they may be left out, or a row's left empty: its ephemeris is then found
//                    from its light curve
//   star             (optional) the star's name, as --target
//   ra, dec          (optional) the star's coordinates, as --ra and --dec; empty: the file's
//   eclipse_width, secondary_phase   (optional) as --eclipse-width and --secondary-phase, where
//                    this kelvara-batch has those options
// An empty cell of an optional column leaves the command's choice. Blank lines and lines starting
// with '#' are skipped. Each target writes DIR/NAME.results.csv (and NAME.report.csv, NAME-plots/):
// NAME is the star's name made safe for a file name, else the name of its first file without
// the extension.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/batch_options.h"

namespace kelvara {

struct BatchTarget {
  int line = 0;            // the row's line in the targets file
  std::string outputName;  // NAME
  // The command's options with the row's applied; its DATAFILEs are the target's files as shown
  // to the user (the targets file's directory as typed, joined with each match).
  BatchCommandLine commandLine;
};

struct TargetsFile {
  std::vector<BatchTarget> targets;
  // One message for each row that cannot be a target, as "FILE:LINE: TEXT" (FILE as typed).
  std::vector<std::string> rowProblems;
};

// Reads the targets file `typed` (relative names from `startDirectory`) with the options of
// `common`; nothing with `problem` set when the file cannot be read or its header is not that of
// a targets file.
std::optional<TargetsFile> ReadTargetsFile(const std::string& typed,
                                           const std::filesystem::path& startDirectory,
                                           const BatchCommandLine& common, std::string& problem);

// A star's name as a file name: each run of characters other than ASCII letters, digits, '.',
// '-', '+' and '_' made one '_', no '_' at either end and no '.' at the start ("EK Com" is
// "EK_Com", "V1229 Tau / HD 23642" is "V1229_Tau_HD_23642"); empty when nothing is left.
std::string SafeFileName(const std::string& name);

// The files a glob pattern matches, in the byte order of their names: a relative pattern in
// `directory` (whose own characters are taken literally), an absolute one as it is.
std::vector<std::filesystem::path> MatchingFiles(const std::filesystem::path& directory,
                                                 const std::string& pattern);

}  // namespace kelvara
