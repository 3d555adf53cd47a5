// The light curve as the period search works on it: usable points only, in time order, as
// relative flux less one (eclipses negative), with relative weights; and the same curve binned in
// time for the coarse search.
#pragma once

#include <vector>

#include "period/light_curve_spans.h"

namespace kelvara::period {

struct PreparedCurve {
  double origin = 0.0;         // the first point's time; `time` counts days from it
  std::vector<double> time;    // ascending
  std::vector<double> y;       // flux over its median, less one
  std::vector<double> weight;  // inverse variances scaled to a mean of 1 (all 1 without errors)
  std::vector<int> input;      // the input point each came from
  double median = 1.0;         // the input's median brightness (flux or magnitude)
  BrightnessKind kind = BrightnessKind::Flux;
  double noise =
      0.0;  // the point-to-point scatter of y (robust), as one point's standard deviation
  int size() const { return static_cast<int>(time.size()); }
  double baseline() const { return time.empty() ? 0.0 : time.back() - time.front(); }
};

// The usable points of `curve`, sorted by time, in relative flux; isolated points brighter than the
// curve by more than ten times its scatter (cosmic rays, flagged junk) left out.
PreparedCurve PrepareCurve(const LightCurveSpans& curve);

// A depth `relative` in relative flux (positive below the level), in the input's units.
double DepthInInputUnits(const PreparedCurve& curve, double relative);

// The curve with its points combined over time bins of `width` days where that leaves at most
// two thirds of them (a dense curve: 20-s photometry of eclipses that last hours), else as it is:
// what the fits of eclipses lasting much more than `width` take, at the same information and a
// fraction of the cost. The points' weights are summed; the point-to-point noise, of one point of
// weight 1, is kept; `input` is left empty (the points are no input's).
PreparedCurve Thinned(const PreparedCurve& curve, double width);

// The curve averaged over consecutive time bins of `width` days (weighted means of time and y,
// summed weights); empty bins left out.
struct BinnedCurve {
  std::vector<double> time, y, weight;
  int size() const { return static_cast<int>(time.size()); }
};
BinnedCurve BinInTime(const PreparedCurve& curve, double width);
// The points of a binned curve combined over time bins of `width` days as BinInTime combines a
// curve's (two curves of the same times and weights are combined alike).
BinnedCurve Rebinned(const BinnedCurve& curve, double width);

}  // namespace kelvara::period
