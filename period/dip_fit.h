// The dips of a folded curve: the mean profile of the fold, the shape of one dip, the eclipses the
// data cover, and the fit of that shape to one eclipse (its depth, and its time of minimum).
#pragma once

#include <vector>

#include "period/prepared_curve.h"

namespace kelvara::period {

// The curve folded at `period` (phase 0 at time `zero`, days from the curve's origin) in `bins`
// equal phase bins: summed weights and weighted sums of y.
struct FoldProfile {
  std::vector<double> w, wy;
  int bins() const { return static_cast<int>(w.size()); }
  // The bin's mean; NaN when it is empty.
  double Mean(int bin) const;
  // The weighted mean over bins [bin - half, bin + half], wrapping round the cycle.
  double Smoothed(int bin, int half) const;
};
FoldProfile FoldInBins(const std::vector<double>& time, const std::vector<double>& y,
                       const std::vector<double>& weight, double period, double zero, int bins);

// The phase in [0, 1) of `time` folded at `period` with phase 0 at `zero`.
double PhaseOf(double time, double period, double zero);

// Where the deepest dip of the profile lies and how wide it is.
struct DipPlace {
  double phase = 0.0;      // of its deepest smoothed bin
  double level = 0.0;      // the median of the bins: the curve's level between the dips
  double depth = 0.0;      // level less the deepest smoothed mean
  double halfWidth = 0.0;  // phase from the minimum to half depth (the larger side)
};
DipPlace DeepestDip(const FoldProfile& profile);
// The dip whose smoothed minimum lies within two bins of `phase`, measured against the same level.
DipPlace DipAtPhase(const FoldProfile& profile, double phase);

// The deepest boxes of half-width `halfWidth` (phase) in the profile, each against the flanks
// either side of it (so that a slow variation of the whole curve does not make a dip), more than
// `exclusion` from `primaryPhase`: up to `count` of them, apart by more than the box, deepest
// first, each with its depth over its error from `noise` (one point's standard deviation, weights
// scaled as the curve's).
struct OtherDip {
  double phase = 0.5;
  double significance = 0.0;
};
std::vector<OtherDip> DeepestOtherDips(const FoldProfile& profile, const DipPlace& primary,
                                       double exclusion, double halfWidth, double noise, int count);

// The mean shape of one dip over offsets [-window, window] (phase): 0 at the level around it, -1
// at its deepest, linear between the bins' mean offsets (not their centres: a long cadence folds
// unevenly into narrow bins, and on a steep branch a bin's mean lies where its points do).
struct DipShape {
  double window = 0.0;
  std::vector<double> offset;  // ascending
  std::vector<double> value;
  double depth = 0.0;  // the level less the deepest smoothed mean, relative flux
  double Value(double offset) const;
  double Slope(double offset) const;
  // The phase span about the minimum over which the shape lies below -`fraction` (to the window's
  // edge where it does not rise above it).
  double WidthBelow(double fraction) const;
};

// The offset (phase) about which the shape is most nearly mirror-symmetric over its core of
// `halfWidth` either side: the time of minimum of a symmetric eclipse.
double SymmetryAxis(const DipShape& shape, double halfWidth);

// The running sums a shape is made from, so that one eclipse's points can be taken out again.
struct DipSums {
  double window = 0.0;
  std::vector<double> w, wy, wx;
  void Add(double offset, double weight, double y, double sign = 1.0);
};
// The shape of the sums: empty bins interpolated, smoothed over three bins, the level the mean of
// the outer fifth on each side. An empty value when the dip does not show.
DipShape ShapeOf(const DipSums& sums);

// One eclipse the data cover: rows [first, last) lie within the window around `center` (days from
// the curve's origin).
struct Eclipse {
  long cycle = 0;
  double center = 0.0;
  int first = 0, last = 0;
};
// The eclipses at `center0` + cycle * period with at least `minimumRows` rows within `window`
// (phase) of their centre.
std::vector<Eclipse> EclipsesOf(const PreparedCurve& curve, double period, double center0,
                                double window, int minimumRows);

// The sums of `shape`'s window over the rows of `eclipses` (offsets from each eclipse's centre),
// each eclipse's light divided by the straight line through its flanks (the rows more than
// `halfWidth` from its centre), so that a star's spots or a night's drift do not tilt the shape.
DipSums SumsOver(const PreparedCurve& curve, const std::vector<Eclipse>& eclipses, double period,
                 double window, double halfWidth, int bins);
void AddEclipse(DipSums& sums, const PreparedCurve& curve, const Eclipse& eclipse, double period,
                double halfWidth, double sign);

// y = b(t) + depth (1 + b(t)) shape((t - centre - shift) / period), b(t) = c0 + c1 (t - centre),
// fitted to one eclipse by weighted least squares (the shift by golden-section search), errors
// from the residuals' scatter and the Jacobian: the eclipse dims a fraction `depth` of the light
// about it, which a star's spots or a drifting zero point, multiplying the whole light, leave as
// it is from one cycle to the next; with `curvedLight`, b(t) has a cubic term too. Needs at least
// three rows within `halfWidth` (phase) of the centre, and with `fitShift` two on each side and
// two in each flank beyond.
struct DipFit {
  bool ok = false;
  double level = 0.0, slope = 0.0;  // c0 and c1
  // c3 of b(t) + c3 u^3 (u the offset over the window), fitted with `curvedLight` only: where a
  // star's spots curve its light across a wide window, their odd part beyond the slope would
  // tilt the dip and shift its time.
  double cubic = 0.0, cubicError = 0.0;
  double depth = 0.0, depthError = 0.0;
  double shift = 0.0, shiftError = 0.0;  // days
  double chiSquare = 0.0;                // of the residuals, by the curve's relative weights
  int freedom = 0;                       // the rows less the parameters fitted
};
DipFit FitDip(const PreparedCurve& curve, const Eclipse& eclipse, double period,
              const DipShape& shape, double halfWidth, bool fitShift, bool curvedLight = false);

// The depths of several eclipses combined: their weighted mean, its error the larger of the formal
// one (each error times `redFactor`) and the one from their scatter (two or more eclipses).
struct DepthSummary {
  double depth = 0.0, error = 0.0;
  int eclipses = 0;
  double significance() const { return error > 0.0 ? depth / error : 0.0; }
};
DepthSummary CombineDepths(const std::vector<DipFit>& fits, double redFactor);

// The fitted model's value at row `row` of the eclipse.
double DipModel(const PreparedCurve& curve, const Eclipse& eclipse, double period,
                const DipShape& shape, const DipFit& fit, int row);

// How much the residuals of fitted eclipses exceed white noise on a timescale (Pont, Zucker and
// Queloz 2006): the residuals of each eclipse averaged over bins of that length; for white noise n
// times a mean's square averages the residuals' variance. The factor is the square root of their
// ratio, at least 1.
class RedNoiseMeter {
 public:
  explicit RedNoiseMeter(double timescale) : timescale_(timescale) {}
  // The residuals of one eclipse, in time order.
  void Add(const std::vector<double>& time, const std::vector<double>& residual);
  double Factor() const;

 private:
  double timescale_;
  double squares_ = 0.0, points_ = 0.0;      // of the residuals
  double binnedSquares_ = 0.0, bins_ = 0.0;  // n mean^2 of the bins
};

}  // namespace kelvara::period
