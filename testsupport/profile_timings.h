// One window's times by the three classic methods and by the eclipse-profile fit, each with the
// bootstrap error the run's recipe gives it (core/bootstrap_run.h: the window's model curve, its
// replicates, each method timing the same replicates), and the windows of a long real light
// curve centred on its predicted eclipses: what the profile method's tests and study judge
// before the method joins the run's list of methods.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "methods/eclipse_profile_fit.h"
#include "testsupport/real_eclipses.h"

namespace kelvara::testsupport {

// The methods' slots: 1..3 the classic methods (TimingMethod), 4 the profile fit.
inline constexpr int ProfileSlot = 4;
inline constexpr int TimedSlotCount = 4;

struct AllMethodTimes {
  std::array<double, TimedSlotCount + 1> time{};  // [slot], element 0 unused
  std::array<bool, TimedSlotCount + 1> fellBack{};
  std::array<bool, TimedSlotCount + 1> haveBootstrapError{};
  std::array<double, TimedSlotCount + 1> bootstrapError{};  // days
  double profileError = 0.0;  // the fit's own error (covariance), days
  // The profile fit's own parametric bootstrap (methods/eclipse_profile_bootstrap.h); the
  // bootstrapError of ProfileSlot is that of the classic methods' replicates.
  bool haveOwnBootstrapError = false;
  double ownBootstrapError = 0.0;
  double noise = 0.0;  // the bootstrap's noise estimate sigma
};

// Times the window by every method and bootstraps each with the replicates seeded by `seed`
// (`bootstrap` false: the times alone). The profile's replicates are timed by
// EclipseProfileTime with `options`, the very call that times the data.
AllMethodTimes TimeByAllMethods(std::span<const double> time, std::span<const double> mag,
                                const ProfileFitOptions& options, std::uint64_t seed,
                                bool bootstrap = true);

// The rows of a light curve within `halfWidth` days of one predicted minimum.
struct EclipseWindow {
  int eventType = 1;
  double reference = 0.0;       // the reference time, on the curve's scale
  double referenceError = 0.0;  // days
  std::vector<double> time;     // days since `base`, ascending
  std::vector<double> mag;
  double base = 0.0;  // the whole day the times are counted from
};

// The windows about every reference minimum of `eventType` that the curve covers: at least
// `minSide` rows on each side of the reference time and no step between rows longer than
// `maxStep` days (a gap across the eclipse leaves it unmeasured).
std::vector<EclipseWindow> WindowsAboutReferences(const RealLightCurve& curve, int eventType,
                                                  double halfWidth, int minSide, double maxStep);

}  // namespace kelvara::testsupport
