// The O - C model fits (fit_oc_model.h) as a plug-in: a shared library built from this folder,
// kelvara-oc-fit.so, that the batch command loads only when it fits a model, so that Ceres Solver
// and the libraries it brings (glog, SuiteSparse, BLAS: some 3 ms of every process's start) are
// loaded by such a run alone. The command finds it beside its executable or in the install tree
// (app/oc_fit_plugin.h, through platform/plugin_library.h) and looks its entry up by name.
#pragma once

#include <cstddef>
#include <vector>

#include "oc/models/fit_options.h"
#include "oc/models/minimum.h"
#include "oc/models/model_catalog.h"
#include "oc/models/model_fit.h"

// Fits each of `models` (`count` of them) to `list` as FitOcModels does, into `outcomes`; false
// when the memory for a fit could not be had (the outcomes are then incomplete).
extern "C" bool kelvara_fit_oc_models(const kelvara::oc::MinimaList& list,
                                      const kelvara::oc::OcModel* models, std::size_t count,
                                      const kelvara::oc::OcFitOptions& options,
                                      std::vector<kelvara::oc::OcFitOutcome>& outcomes);

namespace kelvara::oc {

inline constexpr char FitOcModelsEntry[] = "kelvara_fit_oc_models";
using FitOcModelsFunction = decltype(&kelvara_fit_oc_models);

}  // namespace kelvara::oc
