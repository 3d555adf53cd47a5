// Eclipse windows of a detached binary of two limb-darkened spheres on a circular orbit, each
// observation's flux averaged over its exposure, with Gaussian noise: the truth against which
// the timing methods' times and errors are judged at space missions' cadences and on sparse
// ground photometry. The light curve is computed from the geometry (the part of the eclipsed
// disc that the other disc covers, integrated over the eclipsed star's limb-darkened surface),
// not from any method's model, so a fitted profile meets a shape it was not made from.
#pragma once

#include <cstdint>

#include "testsupport/synthetic_photometry.h"

namespace kelvara::testsupport {

struct DetachedBinary {
  double period = 2.4611;  // days
  double radius1 = 0.085;  // radii in units of the separation
  double radius2 = 0.07;
  double inclination = 88.0;   // degrees
  double brightness2 = 0.75;   // star 2's central surface brightness over star 1's
  double limbDarkening = 0.6;  // linear coefficient u of both stars: I = I0 (1 - u (1 - mu))
};

// The magnitude of the binary at orbital phase `phase` (0 at the primary eclipse, when star 2
// passes in front of star 1) relative to its light outside eclipses.
double DetachedBinaryMagnitude(const DetachedBinary& star, double phase);

// How one window is observed.
struct WindowObserving {
  double cadence = 0.0204;   // days between observations
  double exposure = 0.0204;  // days of each observation (mid-exposure time stamps)
  double halfSpan = 0.15;    // days either side of the eclipse's centre
  double noise = 0.001;      // magnitudes, standard deviation
  // Each step varies by up to this fraction of the cadence (ground photometry's irregular steps).
  double jitter = 0.0;
  // The chance that an observation is missing (clouds, a bad frame), and a stretch of this
  // many days without any, placed at random inside the window.
  double dropChance = 0.0;
  double gapLength = 0.0;
};

// A primary eclipse window: rows 1..last, times on a night-relative scale with the eclipse's
// true centre at 0.5 plus a random part of a cadence, so that the sampling falls differently on
// every window. The same star, observing and seed give the same bits.
SyntheticWindow MakeExposedEclipse(const DetachedBinary& star, const WindowObserving& observing,
                                   std::uint64_t seed);

// The observing of the study's cases: dense (2-minute), 10-minute and 30-minute space
// photometry, each exposure as long as its cadence, and sparse ground photometry (a 4-minute
// cadence with a 1-minute exposure, irregular steps, a tenth of the frames lost and a
// 20-minute gap, 6 mmag of noise).
WindowObserving DenseSpaceObserving();
WindowObserving TenMinuteObserving();
WindowObserving LongCadenceObserving();
WindowObserving SparseGroundObserving();

}  // namespace kelvara::testsupport
