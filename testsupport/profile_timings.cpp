/*
 * Times one eclipse window by the classic methods and the profile fit, optionally with bootstrap
 * errors, and cuts such windows out of a long curve. The plain times come first; the bootstraps
 * then reuse the same window, seed and options, so that their errors can be compared.
 */
#include "testsupport/profile_timings.h"

#include <cmath>

#include "core/bootstrap_run.h"
#include "core/run_driver.h"
#include "methods/eclipse_profile_bootstrap.h"

namespace kelvara::testsupport {
namespace {

void Ignore(const Message&) {}

}  // namespace

AllMethodTimes TimeByAllMethods(std::span<const double> time, std::span<const double> mag,
                                const ProfileFitOptions& options, std::uint64_t seed,
                                bool bootstrap) {
  AllMethodTimes times;
  const TimingMethodSet classic = RealTimingMethods();
  for (TimingMethod m : {Kwee, Fourier, SI}) {
    const TimingResult r = TimeEventWindow(classic, m, time, mag, {Ignore}).result;
    times.time[m] = r.time;
    times.fellBack[m] = r.fellBack;
  }
  ProfileFitWork work;
  // The whole result is kept because the profile's own bootstrap below starts from this fit.
  const ProfileFitResult fit = FitEclipseProfile(time, mag, options, work);
  times.time[ProfileSlot] = fit.timing.time;
  times.fellBack[ProfileSlot] = fit.timing.fellBack;
  times.profileError = fit.timing.error;
  if (!bootstrap) return times;

  BootstrapWork bootstrapWork;
  const WindowBootstrap b =
      BootstrapWindow(time, mag, {}, seed, Selection{}, classic, bootstrapWork);
  times.noise = b.noise;
  for (TimingMethod m : {Kwee, Fourier, SI}) {
    times.haveBootstrapError[m] = b.outcomes[m].haveError;
    times.bootstrapError[m] = b.outcomes[m].error;
  }
  // The profile fit in the Kwee slot of the bootstrap, the other slots as the run has them (the
  // Fourier fit starts the model curve): its replicates are those the classic methods timed.
  TimingMethodSet profile = classic;
  // The options are captured by reference, which holds because this method set is used only within
  // this call.
  profile.timers[Kwee] = [&options](const MethodWindow& window, const MessageSink&) {
    return WindowTiming{EclipseProfileTime(window.time, window.mag, options)};
  };
  Selection only;
  only.fourier = false;
  only.slidingIntegrations = false;
  const WindowBootstrap p = BootstrapWindow(time, mag, {}, seed, only, profile, bootstrapWork);
  // The profile fit ran in the Kwee slot, so its outcome is read there and stored under
  // ProfileSlot.
  times.haveBootstrapError[ProfileSlot] = p.outcomes[Kwee].haveError;
  times.bootstrapError[ProfileSlot] = p.outcomes[Kwee].error;
  ProfileBootstrapWork own;
  const BootstrapOutcome o = ProfileBootstrapError(time, fit, options, seed, own);
  times.haveOwnBootstrapError = o.haveError;
  times.ownBootstrapError = o.error;
  return times;
}

std::vector<EclipseWindow> WindowsAboutReferences(const RealLightCurve& curve, int eventType,
                                                  double halfWidth, int minSide, double maxStep) {
  std::vector<EclipseWindow> windows;
  for (const ReferenceMinimum& reference : curve.references) {
    if (reference.eventType != eventType) continue;
    EclipseWindow w;
    w.eventType = eventType;
    // Times are counted from the reference's whole day: 59640.5156617 becomes base 59640 and
    // reference 0.5156617.
    w.base = std::floor(reference.time);
    w.reference = reference.time - w.base;
    w.referenceError = reference.error;
    int before = 0;
    int after = 0;
    bool gap = false;
    for (std::size_t r = 0; r < curve.time.size(); ++r) {
      if (std::fabs(curve.time[r] - reference.time) > halfWidth) continue;
      // The stored times are relative to the base, so it is taken off here too. The test needs
      // ascending times and sees only steps between kept rows; missing rows at an edge are left to
      // `minSide`. A row exactly at the reference counts as after it.
      if (!w.time.empty() && curve.time[r] - w.base - w.time.back() > maxStep) gap = true;
      w.time.push_back(curve.time[r] - w.base);
      w.mag.push_back(curve.mag[r]);
      (curve.time[r] < reference.time ? before : after) += 1;
    }
    if (before >= minSide && after >= minSide && !gap) windows.push_back(std::move(w));
  }
  return windows;
}

}  // namespace kelvara::testsupport
