/*
 * Turns a finished model fit into text: name=value lines for one fit, a BIC table for several, and
 * CSV for the sampler's kept chain. OcFitLines and ComposeChainCsv both ask IsTimeParameter which
 * values take the time offset, so the printed times and the chain's stay on one scale. Lines end
 * in a newline, and missing fits or chains yield less text, not an error.
 */
#include "oc/models/fit_lines.h"

#include <algorithm>
#include <cmath>

#include "format/decimal_text.h"

namespace kelvara::oc {
namespace {

// The offset moves only the printed value. The error and the percentile distances are differences,
// which a shift leaves unchanged, so they are taken from the unshifted numbers.
std::string ParameterLine(const FittedParameter& p, bool sampled, double timeOffset) {
  const double offset = IsTimeParameter(p.name) ? timeOffset : 0.0;
  std::string line =
      p.name + "=" + ShortestNumberText(p.value + offset) + " \u00b1" + ShortestNumberText(p.error);
  if (sampled) {
    line += " (+" + ShortestNumberText(p.upper - p.value) + " -" +
            ShortestNumberText(p.value - p.lower) + ")";
  }
  return line + "\n";
}

}  // namespace

std::string OcFitLines(const OcModelFit& fit, double timeOffset) {
  // Both conditions are needed: the chain is optional and is dereferenced below, and the errors
  // line then names the covariance whenever there is no chain to report.
  const bool sampled = fit.errors == ErrorMethod::Mcmc && fit.chain.has_value();
  std::string text = std::string("model=") + OcModelName(fit.model) + "\n";
  for (const FittedParameter& p : fit.parameters) text += ParameterLine(p, sampled, timeOffset);
  text += "chi2dof=" + ShortestNumberText(fit.chi2PerDof) + "\n";
  text += "error_scale=" + ShortestNumberText(fit.errorScale) + "\n";
  text += "bic=" + ShortestNumberText(fit.bic) + "\n";
  text += "points=" + std::to_string(fit.points) + "\n";
  text += std::string("errors=") +
          ErrorMethodName(sampled ? ErrorMethod::Mcmc : ErrorMethod::Covariance) + "\n";
  if (sampled) {
    const ChainSummary& chain = *fit.chain;
    text += "mcmc_acceptance=" + FixedNumberText(chain.acceptanceFraction, 3) + "\n";
    text += "mcmc_autocorrelation_time=" + FixedNumberText(chain.maxAutocorrelationTime, 1) + "\n";
    text +=
        "mcmc_chain=" + std::to_string(chain.walkers) + "x" + std::to_string(chain.steps) + "\n";
    text += std::string("mcmc_converged=") + (chain.converged ? "yes" : "no") + "\n";
  }
  return text;
}

std::string BicComparisonLines(std::span<const OcFitOutcome> outcomes) {
  // Stays infinite if no model was fitted, in which case the second loop prints nothing either.
  double lowest = INFINITY;
  for (const OcFitOutcome& o : outcomes) {
    if (o.fit) lowest = std::min(lowest, o.fit->bic);
  }
  std::string text;
  for (const OcFitOutcome& o : outcomes) {
    if (!o.fit) continue;
    text += std::string(OcModelName(o.fit->model)) + " bic=" + FixedNumberText(o.fit->bic, 2) +
            " dbic=" + FixedNumberText(o.fit->bic - lowest, 2);
    // Exact comparison works because lowest is a copy of one of these values; models that tie are
    // all marked. Lines keep the order of the outcomes: BICs of 213.7 and 203.1 print dbic=10.60,
    // then dbic=0.00 with the mark.
    if (o.fit->bic == lowest) text += " (preferred)";
    text += "\n";
  }
  return text;
}

bool IsTimeParameter(std::string_view name) {
  return name == "epoch" || name.ends_with("_periastron");
}

std::string ComposeChainCsv(const OcModelFit& fit, double timeOffset) {
  // Samples are stored only when the fit was asked to keep its chain, so a chain can exist with
  // none.
  if (!fit.chain || fit.chain->samples.empty()) return {};
  const ChainSummary& chain = *fit.chain;
  const std::size_t m = fit.parameters.size();
  std::string text = "walker,step,log_posterior";
  for (const FittedParameter& p : fit.parameters) text += "," + p.name;
  text += "\n";
  // Worked out once per column, so that names are not compared again for every sample.
  std::vector<double> offsets;
  for (const FittedParameter& p : fit.parameters) {
    offsets.push_back(IsTimeParameter(p.name) ? timeOffset : 0.0);
  }
  const std::size_t walkers = static_cast<std::size_t>(chain.walkers);
  const std::size_t samples = chain.samples.size() / m;
  // Samples run through all walkers of a step before the next step: with 32 walkers, s = 70 is
  // walker 6 of step 2, both counted from 0. logPosterior shares the index s, while samples holds
  // m values for each s.
  for (std::size_t s = 0; s < samples; ++s) {
    text += std::to_string(s % walkers) + "," + std::to_string(s / walkers) + "," +
            ShortestNumberText(chain.logPosterior[s]);
    for (std::size_t j = 0; j < m; ++j)
      text += "," + ShortestNumberText(chain.samples[s * m + j] + offsets[j]);
    text += "\n";
  }
  return text;
}

}  // namespace kelvara::oc
