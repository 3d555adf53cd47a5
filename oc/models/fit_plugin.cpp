/*
 * Wraps FitOcModels in an entry with C linkage that reports a failed allocation as false.
 */
#include "oc/models/fit_plugin.h"

#include <new>
#include <span>

#include "oc/models/fit_oc_model.h"

extern "C" bool kelvara_fit_oc_models(const kelvara::oc::MinimaList& list,
                                      const kelvara::oc::OcModel* models, std::size_t count,
                                      const kelvara::oc::OcFitOptions& options,
                                      std::vector<kelvara::oc::OcFitOutcome>& outcomes) {
  // No exception crosses into the program that loaded the plug-in.
  try {
    // The assignment runs only once FitOcModels has returned, so if that call throws, outcomes
    // keeps its earlier content.
    outcomes = kelvara::oc::FitOcModels(list, std::span<const kelvara::oc::OcModel>(models, count),
                                        options);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
