// The model method: the eclipse-profile model (methods/eclipse_profile.h: Mikulasek 2015's
// phenomenological profile on a local baseline, averaged over each row's exposure after Kipping
// 2010) fitted to a window by nonlinear least squares (methods/eclipse_profile_fit.h), its error
// from the fit's covariance, its bootstrap error from its own parametric bootstrap
// (methods/eclipse_profile_bootstrap.h). The fits are reached through the state's table of them
// (methods/profile_entries.h), so that a program that never runs the method never loads Ceres
// Solver.
//
// The shape: each window fitted alone (width, kurtosis, depth, centre and baseline free), or one
// shape shared by every window of an EventType (methods/shared_profile_fit.h: Conroy et al. 2014,
// Mikulasek 2015 sect. 5.1), each window keeping its centre, depth and baseline. On long cadence
// an eclipse holds a handful of exposures, too few to fix its own shape; all of them together fix
// it well, and then Mikulasek's correcting terms C and K too. With ProfileShapeChoice::Automatic
// the shape is shared where the windows' exposure or cadence is at least SharedShapeExposure and
// at least MinSharedShapeWindows windows were timed: measured on generated light curves and on the
// real K2 long-cadence curve of HD 23642 and the TESS 600-s curve of EK Com
// (docs/timing-methods.md), the shared shape lowers the scatter of 10- and 30-minute times (EK
// Com's rms 13.9 s each, 3.1 s shared); at 2 minutes each eclipse fixes its own shape, and a star's
// eclipses need not all be alike (ground nights of several observers, a spotted star).
//
// A window whose EventType's shape was shared is bootstrapped, and re-timed by hand, against that
// held shape (its centre, depth and baseline free).
#pragma once

#include <cstdint>

#include "core/program_state.h"
#include "core/timing_methods.h"
#include "methods/eclipse_profile_fit.h"
#include "methods/shared_profile_fit.h"

namespace kelvara {

// Five minutes: between the 2-minute and 10-minute cadences, whose exposures a file may state as
// less than the cadence (TESS's 600-s images collect some 475 s of light).
inline constexpr double SharedShapeExposure = 5.0 / 1440.0;  // days
inline constexpr int MinSharedShapeWindows = 3;

// The shared fit's options for windows of exposure `exposure` days.
SharedProfileOptions SharedShapeOptions(double exposure);

// The fit's options for the window: its exposure, and the held shape where it has one.
ProfileFitOptions ModelFitOptions(const MethodWindow& window);

// The method's call for one window (the list's WindowTimer).
WindowTiming TimeByModel(const MethodWindow& window, const MessageSink& report,
                         const WindowTimingOptions& limits);

// The fit's curve, its times counted from the whole day `origin`.
ProfileCurve ModelCurveOf(const ProfileFitResult& fit, double origin);

// Its own bootstrap of one window (the list's OwnBootstrap): the fit's replicates about its own
// curve, timed by the same fit.
BootstrapOutcome BootstrapByModel(const MethodWindow& window, std::uint64_t seed,
                                  double noiseFactor, const WindowTimingOptions& limits);

// Whether the run shares one shape over the `windows` timed windows of an EventType whose rows'
// exposure, or cadence where that is longer, is `exposure` days.
bool SharesShape(ProfileShapeChoice choice, double exposure, int windows);

// The pass after the run timed every window alone (the list's JointPass): for each timed
// EventType whose shape is shared, one fit of all its windows; their times and errors replace
// those of the windows' own fits, and the shape is kept as the state's heldProfileShape.
void FitSharedModelShapes(ProgramState& state, const Selection& selection,
                          const MessageSink& report);

}  // namespace kelvara
