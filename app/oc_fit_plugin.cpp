/*
 * Turns the O-C fit plug-in into an ordinary callable. Each call looks up the plug-in's entry,
 * casts it to the agreed function type and runs the fit; a failed lookup and a failed fit both end
 * in one message to the sink and false. The callable holds a pointer to its OcFitPlugin, which
 * must outlive it.
 */
#include "app/oc_fit_plugin.h"

#include <utility>

#include "app/plot_plugin.h"
#include "io/file_error.h"
#include "oc/models/fit_plugin.h"

namespace kelvara {

std::vector<std::filesystem::path> OcFitPluginCandidates(const std::filesystem::path& executable) {
  return PluginCandidates(executable, KELVARA_OC_FIT_PLUGIN_FILE, KELVARA_PLUGIN_FROM_BINDIR);
}

OcFitPlugin::OcFitPlugin(std::vector<std::filesystem::path> candidates)
    : library_(std::move(candidates)) {}

OcModelFitter OcFitPlugin::Fitter() {
  return [this](const oc::MinimaList& list, std::span<const oc::OcModel> models,
                const oc::OcFitOptions& options, std::vector<oc::OcFitOutcome>& outcomes,
                const MessageSink& report) {
    PluginFault fault = PluginFault::None;
    std::string loaderText;
    const auto fit = reinterpret_cast<oc::FitOcModelsFunction>(
        library_.Entry(oc::FitOcModelsEntry, fault, loaderText));
    if (fit == nullptr) {
      report({PluginFaultMessage(fault, loaderText, "--fit",
                                 fault == PluginFault::MissingEntry
                                     ? "O-C fit plug-in"
                                     : "O-C fit plug-in " KELVARA_OC_FIT_PLUGIN_FILE,
                                 oc::FitOcModelsEntry)});
      return false;
    }
    // The entry takes the models as pointer and count. Its false is reported as want of memory,
    // the one failure told apart here.
    if (!fit(list, models.data(), models.size(), options, outcomes)) {
      report({FileErrorMessage(FileError::OutOfMemory)});
      return false;
    }
    return true;
  };
}

}  // namespace kelvara
