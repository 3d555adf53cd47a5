// The batch command's plot plug-in (plots/batch_plots.h), found and loaded on first use
// (platform/plugin_library.h). A run without plots never loads it, and so never loads the
// windowing toolkit.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/batch_run.h"
#include "platform/plugin_library.h"

namespace kelvara {

// Where the plug-in of the executable at `executable` may lie, in the order they are tried:
// beside the executable (a build tree), then in the install tree's library directory.
std::vector<std::filesystem::path> PlotPluginCandidates(const std::filesystem::path& executable);

// The message the batch command shows for `option` when a plug-in's entry cannot be had:
// "Error!!Out of memory." when the loader could not have the memory to map it, else a line naming
// the plug-in `what` (its file) and the loader's reasons.
std::string PluginFaultMessage(PluginFault fault, const std::string& loaderText, const char* option,
                               const char* what, const char* entry);

class PlotPlugin {
 public:
  explicit PlotPlugin(std::vector<std::filesystem::path> candidates);

  // The entry `name` of the plug-in, loading it on the first call; nullptr with `message` set
  // when no candidate can be loaded or the entry is missing: the line the batch command shows
  // for `option` (PluginFaultMessage).
  void* Entry(const char* name, const char* option, std::string& message);

  // A PlotWriter that draws through the plug-in's event plots, one call at a time (the toolkit
  // draws on one thread). A plug-in that cannot be loaded is reported as the plots' failure.
  PlotWriter EventPlotWriter();
  // The same for the O-C diagram.
  OcPlotWriter OcDiagramWriter();

 private:
  PluginLibrary library_;
  std::mutex drawing_;  // held while the plug-in draws
};

}  // namespace kelvara
