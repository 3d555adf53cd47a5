// The batch command's O - C model fits (oc/models/fit_plugin.h), found and loaded on first use
// (platform/plugin_library.h): a run that fits no model beyond a linear or quadratic ephemeris
// never loads Ceres Solver and its libraries, which would add some 3 ms to every start.
#pragma once

#include <filesystem>
#include <vector>

#include "app/batch_run.h"
#include "platform/plugin_library.h"

namespace kelvara {

// Where the plug-in of the executable at `executable` may lie, in the order they are tried:
// beside the executable (a build tree), then in the install tree's library directory.
std::vector<std::filesystem::path> OcFitPluginCandidates(const std::filesystem::path& executable);

class OcFitPlugin {
 public:
  explicit OcFitPlugin(std::vector<std::filesystem::path> candidates);

  // An OcModelFitter that fits through the plug-in; a plug-in that cannot be loaded is reported
  // as the fit's failure ("kelvara-batch: --fit: the O-C fit plug-in kelvara-oc-fit.so could not
  // be loaded (...)", or "Error!!Out of memory.").
  OcModelFitter Fitter();

 private:
  PluginLibrary library_;
};

}  // namespace kelvara
