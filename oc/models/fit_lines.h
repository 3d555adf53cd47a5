// A model fit as text: the `name=VALUE ±ERROR` lines the batch command prints and the window
// shows, and the sampler's chain as CSV.
//
//   model=lite
//   epoch=55000.123456 ±0.000021
//   ...
//   lite_e=0.31 ±0.05 (+0.04 -0.06)      sampler errors: the median, half the 16-84 % width, and
//                                        the distances to the 84th and 16th percentiles
//   chi2dof=1.04
//   bic=213.7
//   points=180
//   errors=mcmc
//   mcmc_acceptance=0.31
//   mcmc_autocorrelation_time=52.0       steps; the longest of the parameters'
//   mcmc_chain=32x3000                   walkers x kept steps
//   mcmc_converged=yes                   the chain is at least 50 autocorrelation times long
//
// Values are given to the second significant digit of their error (times of the minima's scale,
// which the caller may write as full Julian dates). Numbers are written with "." whatever the
// locale.
#pragma once

#include <string>

#include "oc/models/model_fit.h"

namespace kelvara::oc {

std::string OcFitLines(const OcModelFit& fit);

// The models' BIC side by side, the lowest first marked: "linear bic=203.1 dbic=0 (preferred)".
std::string BicComparisonLines(std::span<const OcFitOutcome> outcomes);

// The kept samples (OcFitOptions::keepChain) as CSV: a header "walker,step,log_posterior," and the
// reported parameters' names, then one line per sample, walker by walker within each step; empty
// when the fit kept no chain. Numbers in the shortest text that reads back as the same double.
std::string ComposeChainCsv(const OcModelFit& fit);

}  // namespace kelvara::oc
