// The batch command's plot plug-in (plots/batch_plots.h), found and loaded on first use. A run
// without plots never loads it, and so never loads the windowing toolkit.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_run.h"

namespace kelvara {

// Where the plug-in of the executable at `executable` may lie, in the order they are tried:
// beside the executable (a build tree), then in the install tree's library directory.
std::vector<std::filesystem::path> PlotPluginCandidates(const std::filesystem::path& executable);

// The running program's own executable file (empty when the system does not say).
std::filesystem::path RunningExecutable();

// Whether the system loader's text for a library it could not load tells of memory it could not
// have (a segment it could not map, pages or tables it could not allocate), as under a limit on
// the process's address space, rather than of a missing or broken file.
bool LoaderLackedMemory(std::string_view loaderText);

class PlotPlugin {
 public:
  explicit PlotPlugin(std::vector<std::filesystem::path> candidates);
  // The plug-in, once loaded, stays loaded until the program ends: the windowing toolkit it
  // brings keeps process-wide state that is not made to be unloaded.
  PlotPlugin(const PlotPlugin&) = delete;
  PlotPlugin& operator=(const PlotPlugin&) = delete;

  // The entry `name` of the plug-in, loading it on the first call; nullptr with `message` set
  // when no candidate can be loaded or the entry is missing: the line the batch command shows
  // for `option`, "Error!!Out of memory." when the loader could not have the memory to map it.
  void* Entry(const char* name, const char* option, std::string& message);

  // A PlotWriter that draws through the plug-in's event plots, one call at a time (the toolkit
  // draws on one thread). A plug-in that cannot be loaded is reported as the plots' failure.
  PlotWriter EventPlotWriter();
  // The same for the O-C diagram.
  OcPlotWriter OcDiagramWriter();

 private:
  std::vector<std::filesystem::path> candidates_;
  std::mutex mutex_;    // guards handle_
  std::mutex drawing_;  // held while the plug-in draws
  void* handle_ = nullptr;
};

}  // namespace kelvara
