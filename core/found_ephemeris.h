// An ephemeris found from the light curve itself, not given: what the period search measured of
// the star's two eclipses, kept with the table whose phases it set, so that the windows
// (core/found_eclipse_windows.h), the batch command's lines and the import dialog can say where
// the ephemeris came from and where the eclipses lie.
#pragma once

#include <string>
#include <vector>

#include "core/ephemeris.h"

namespace kelvara {

struct FoundEphemeris {
  // The epoch of a primary minimum (the deeper eclipse), a full Julian date, and the period, on
  // the table's standard.
  Ephemeris ephemeris;
  double epochError = 0.0;  // days
  double periodError = 0.0;
  double secondaryPhase = 0.5;  // of the secondary minimum after the primary, in [0, 1)
  // The depths in the light curve's own units: magnitudes, or relative flux of the level outside
  // the eclipses.
  bool depthsInMagnitudes = false;
  double primaryDepth = 0.0;
  double secondaryDepth = 0.0;
  // The widths in phase: the span over which the folded eclipse lies more than a twentieth of its
  // depth below the level around it.
  double primaryWidth = 0.0;
  double secondaryWidth = 0.0;
  int primaryEclipses = 0;  // eclipses timed for the fit
  int secondaryEclipses = 0;
  std::string method;              // the search's name for its method
  std::vector<std::string> flags;  // "ambiguous-half-period", "no-secondary", ...
  bool Has(const std::string& flag) const;
};

}  // namespace kelvara
