// A model fit as text: the `name=VALUE ±ERROR` lines the batch command prints and the window
// shows, and the sampler's chain as CSV.
//
//   model=lite
//   epoch=55000.123456012345 ±2.1034e-05
//   ...
//   lite_e=0.3112 ±0.0512 (+0.0431 -0.0593)   sampler errors: the median, half the 16-84 % width,
//                                             and the distances to the 84th and 16th percentiles
//   chi2dof=1.04
//   error_scale=1.02
//   bic=213.7
//   points=180
//   errors=mcmc
//   mcmc_acceptance=0.31
//   mcmc_autocorrelation_time=52.0     steps; the longest of the parameters'
//   mcmc_chain=32x3000                 walkers x kept steps
//   mcmc_converged=yes                 the chain is at least 50 autocorrelation times long
//
// Numbers are the shortest texts that read back as the same doubles, as the linear-ephemeris
// lines have them, with "." whatever the locale; an error the minima do not determine is "nan".
#pragma once

#include <string>

#include "oc/models/model_fit.h"

namespace kelvara::oc {

// `timeOffset` is added to the parameters that are times (epoch, periastron times): 2400000 gives
// full Julian dates for a list on the reduced scale.
std::string OcFitLines(const OcModelFit& fit, double timeOffset = 0.0);

// The models' BIC side by side, the lowest first marked: "linear bic=203.1 dbic=0 (preferred)".
std::string BicComparisonLines(std::span<const OcFitOutcome> outcomes);

// The kept samples (OcFitOptions::keepChain) as CSV: a header "walker,step,log_posterior," and the
// reported parameters' names, then one line per sample, walker by walker within each step; empty
// when the fit kept no chain. Numbers in the shortest text that reads back as the same double;
// `timeOffset` is added to the times, as OcFitLines adds it.
std::string ComposeChainCsv(const OcModelFit& fit, double timeOffset = 0.0);

// Whether the reported parameter `name` is a time (the epoch, a periastron's time).
bool IsTimeParameter(std::string_view name);

}  // namespace kelvara::oc
