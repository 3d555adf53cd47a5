// One eclipse profile (methods/eclipse_profile.h) fitted to many eclipses of one type of a star
// at once: the shape (width, kurtosis and whichever correcting terms are asked for) shared by
// all, each eclipse keeping its own centre, baseline and, where asked, its own depth. On long
// cadence, where an eclipse holds a handful of exposures, each eclipse alone leaves its shape
// poorly fixed and its centre with it; all together fix the shape well, and each centre is then
// measured against a known template (the template fits of Conroy et al. 2014, AJ 147, 45, and
// Mikulasek 2015, A&A 584, A8, sect. 5.1, who fits all of a star's eclipses with one model).
//
// The fit is one Ceres problem: a parameter block for each eclipse, one for the shape, every
// eclipse's residuals depending on its own block and the shape's. Dense Schur elimination of the
// eclipses' blocks leaves a system of the shape's few parameters, so a fit of hundreds of
// eclipses costs little more than their residuals. One thread: the same bits on any machine
// load and in any order of calls.
//
// Each eclipse's error is its centre's element of the fit's covariance (the shape's uncertainty
// included, through the Schur complement of its block) times that eclipse's own noise: the part
// of its residuals that is not symmetric about its centre, as the fit of one window takes it
// (methods/eclipse_profile_fit.h).
#pragma once

#include <span>
#include <vector>

#include "methods/eclipse_profile_fit.h"

namespace kelvara {

struct SharedProfileOptions {
  double exposure = 0.0;  // days
  int baselineDegree = 1;
  ProfileShapeTerms terms;
  bool depthPerEclipse = true;  // else one depth for all
  int maxIterations = 100;
};

// One eclipse's rows, as a window's (methods/observation_window.h).
struct EclipseRows {
  std::span<const double> time;
  std::span<const double> mag;
};

struct SharedProfileResult {
  // For each eclipse in the order given: its time, error and outcome, its quantities (the shape
  // the shared one), frame and sampling. An eclipse whose own start failed keeps that outcome
  // and takes no part in the fit.
  std::vector<ProfileFitResult> eclipses;
  ProfileValues shape{};  // the shared ln D, ln Gamma, C, K, S (and depth when shared)
  int fitted = 0;         // eclipses that took part
  int iterations = 0;
  bool solved = false;  // the solver ended with a usable solution
};

SharedProfileResult FitSharedProfile(std::span<const EclipseRows> eclipses,
                                     const SharedProfileOptions& options);

// The options of one eclipse's fit with the shape of `shared` held: for its bootstrap, whose
// replicates are each timed against the shared template.
ProfileFitOptions HeldShapeOptions(const SharedProfileOptions& options,
                                   const SharedProfileResult& shared);

}  // namespace kelvara
