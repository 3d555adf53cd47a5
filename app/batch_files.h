// kelvara-batch --output-dir DIR FILE...: one batch job (app/batch_run.h) per data file, the
// files shared out over threads. Each file's results, report and plots are byte for byte those
// of a one-file run; its messages go to the error stream, each naming its data file, file by
// file in the order given, whatever order the threads finish them in.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/batch_run.h"

namespace kelvara {

// One data file of the command: its job and its name as typed, which heads its messages.
struct BatchFile {
  BatchJob job;
  std::string shownName;
};

struct BatchFilesOptions {
  int threadCount = 1;              // files timed at once
  bool showProgress = false;        // a progress line on `messages` once the run has taken a second
  BatchTimings* timings = nullptr;  // the stages summed over the files, when given
};

// Runs every file's job and returns how many of them failed (could not be loaded, or a file of
// theirs could not be written). A failure never stops the other files.
int RunBatchFiles(const std::vector<BatchFile>& files, std::ostream& messages,
                  const BatchFilesOptions& options, const PlotWriter& writePlots = {});

}  // namespace kelvara
