// The star's own light around an eclipse, taken out before the eclipse is timed: a polynomial in
// time (a line or a parabola) fitted by least squares to the window's out-of-eclipse flanks, the
// rows further than the eclipse's half-duration from the predicted minimum on either side, and
// subtracted from the window's magnitudes (a flux divided by the baseline is a magnitude less
// it). A starspot's rotational modulation or a slow instrumental drift tilts a window and pulls
// every method's time towards its fainter side; within an eclipse of a few hours the modulation
// of a star rotating in days is a line or a gentle curve.
//
// Only the baseline's variation is taken out (its value at the predicted minimum stays in the
// magnitudes, so the window keeps its level). The fit needs both flanks: from one side alone a
// slope would be extrapolated under the whole eclipse. A flank of fewer than MinBaselineFlankRows
// rows (the observations begin or end close to the eclipse, a gap lies beside it) leaves the window
// without a baseline, and it is marked (the flag "short-flanks").
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "core/program_state.h"

namespace kelvara {

// Rows each flank needs for a baseline of degree 1; a parabola needs one more on each side.
inline constexpr int MinBaselineFlankRows = 3;
// A flank row further than this many robust standard deviations from the first fit is left out
// of the second (a flare, an outlier the mission did not flag).
inline constexpr double FlankClipDeviations = 5.0;

// "none", "linear", "quadratic".
std::string_view BaselineModelName(BaselineModel model);

// The baseline a run takes out of windows from the ephemeris unless the user chooses another:
// measured on generated TESS targets with spots (bench/target_study).
inline constexpr BaselineModel DefaultBaselineModel = BaselineModel::Linear;

struct BaselineFit {
  int degree = 0;                        // used: 0 (none), 1 or 2
  std::array<double, 3> coefficients{};  // the magnitude c0 + c1 u + c2 u^2, u = t - centre
  bool shortFlanks = false;              // the flanks did not hold the degree asked for
  int flankRows = 0;                     // the rows it was fitted to
};

// The baseline of degree `model` of the window's rows (times and magnitudes, one scale), the
// eclipse's minimum predicted at `centre` with a half-duration of `halfDuration` (days).
BaselineFit FitLocalBaseline(std::span<const double> time, std::span<const double> mag,
                             double centre, double halfDuration, BaselineModel model);

// What a baseline was asked for about one window: the model, the predicted minimum and the
// eclipse's half-duration. The bootstrap takes the baseline out of each simulated light curve
// again as it was taken out of the data, so that the error of the fitted baseline counts in the
// time's error.
struct BaselineRequest {
  BaselineModel model = BaselineModel::None;
  double centre = 0.0;
  double halfDuration = 0.0;
};

// The rows' magnitudes less a baseline fitted to them as `request` asks, in `out` (the
// magnitudes themselves when nothing is asked).
std::span<const double> TakeOutBaseline(const BaselineRequest& request,
                                        std::span<const double> time, std::span<const double> mag,
                                        std::vector<double>& out);

// The baseline's variation about the centre, c1 u + c2 u^2, at time t.
double BaselineVariation(const BaselineFit& fit, double t, double centre);

// mag[k] less the baseline's variation at time[k], for every row.
void SubtractBaseline(const BaselineFit& fit, std::span<const double> time, double centre,
                      std::span<double> mag);

}  // namespace kelvara
