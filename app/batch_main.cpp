// kelvara-batch: load a photometry file, time its minima and write the results file, in one call
// (see app/batch_options.h for the options).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/batch_command.h"
#include "app/oc_fit_plugin.h"
#include "app/plot_plugin.h"
#include "app/profile_plugin.h"
#include "platform/process_memory.h"

int main(int argc, char* argv[]) {
  kelvara::BatchProcess process;  // its clock starts here
  // Before any thread starts: under a memory limit one allocator arena for all, so that what fits
  // does not depend on the thread count (platform/process_memory.h).
  kelvara::UseOneAllocatorArenaUnderAMemoryLimit();
  if (const char* threads = std::getenv("KELVARA_THREADS")) process.threadsVariable = threads;
  process.errorIsTerminal = isatty(STDERR_FILENO) == 1;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Relative names are taken from the directory the command was started in, read once here.
  std::error_code unknown;
  const std::filesystem::path startDirectory = std::filesystem::current_path(unknown);
#ifdef KELVARA_BATCH_PLOTS
  // The plots and the O-C diagram are drawn by a plug-in, loaded only when a drawing is made: a
  // run without --plots or --oc-plot loads no windowing toolkit.
  kelvara::PlotPlugin plugin(kelvara::PlotPluginCandidates(kelvara::RunningExecutable()));
  const kelvara::PlotWriter writePlots = plugin.EventPlotWriter();
  const kelvara::OcPlotWriter writeOcPlot = plugin.OcDiagramWriter();
#else
  const kelvara::PlotWriter writePlots;
  const kelvara::OcPlotWriter writeOcPlot;
#endif
  // The O - C model fits too, loaded only when a model is fitted: no other run loads Ceres Solver.
  kelvara::OcFitPlugin fits(kelvara::OcFitPluginCandidates(kelvara::RunningExecutable()));
  // The model method's profile fits likewise, loaded only when a run times by the model method.
  kelvara::ProfilePlugin profile(kelvara::ProfilePluginCandidates(kelvara::RunningExecutable()));
  process.profileFits = profile.Fits();
  return static_cast<int>(kelvara::BatchCommand(arguments, startDirectory, std::cout, std::cerr,
                                                writePlots, writeOcPlot, process, fits.Fitter()));
}
