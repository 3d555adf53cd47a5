// How an O - C model is fitted (model_fit.h): the errors' method and the choices of a fit, and
// why a fit could not be made.
#pragma once

#include <optional>
#include <string_view>

#include "oc/models/ensemble_sampler.h"

namespace kelvara::oc {

enum class ErrorMethod { Covariance, Mcmc };

// "covariance", "mcmc".
const char* ErrorMethodName(ErrorMethod method);
std::optional<ErrorMethod> ErrorMethodFromName(std::string_view name);

struct OcFitOptions {
  // The sampler by default: over 1000 generated light-time lists (bench/oc_models_study.cpp) its
  // 95 % intervals held the true P3 in 93-94 % of the lists, the covariance's in 91 % (the
  // posterior of P3 has longer tails than a normal one where the span covers one or two outer
  // orbits); both are calibrated for apsidal motion. The sampler takes seconds a list, the
  // covariance milliseconds.
  ErrorMethod errors = ErrorMethod::Mcmc;
  // Apsidal motion: the orbit's inclination, held at this value or fitted from it.
  double inclinationDegrees = 90.0;
  bool fitInclination = false;
  // The light-time orbits: the binary's mass (solar masses) for the least third mass; 0 for none.
  double binaryMass = 0.0;
  double maxEccentricity = 0.95;
  // The range of outer periods searched and allowed (days); 0: the automatic bounds above.
  double minLightTimePeriod = 0.0;
  double maxLightTimePeriod = 0.0;
  SamplerOptions sampler;
  bool keepChain = false;  // keep the sampler's chain of the reported parameters
};

enum class OcFitProblem {
  None,
  TooFewPoints,    // fewer usable minima than the model has parameters (nonlinear: plus one)
  NeedsBothKinds,  // apsidal motion without primary and secondary minima
  DegenerateList,  // the minima cannot separate the model's parameters
  InvalidOptions,  // an inclination, mass, eccentricity or period bound out of range
  NoConvergence,   // no start reached a finite fit
};

}  // namespace kelvara::oc
