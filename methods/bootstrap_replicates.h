// The bootstrap of one event window and one timing method, which gives every method an error in
// days: the noise of the window estimated from the data itself, standard normal deviates that are
// the same on every machine, the replicate light curves, and the spread of their times.
// (core/bootstrap_run.h puts the recipe together for one window and for every event of a run.)
//
// The replicate loops: B = 50 replicate light curves, each a model curve plus Gaussian noise of a
// given size from a generator seeded from the window, are timed by the method exactly as the
// real data are; the replicates on which the method fell back to its degenerate outcome are left
// out, and with at least 25 left the bootstrap error is the root-mean-square distance of the
// replicate times from the centre of the curve each replicate was made of (not from the
// replicates' own mean), so that a bias of the method on the window's sampling (gaps,
// interpolation) counts as error too. CurveBootstrapError draws each replicate's curve about the
// fitted one by the covariance of its parameters, so that the error also holds how far the
// centre may lie where the observations leave the curve's shape free. (Efron and Tibshirani, An
// Introduction to the Bootstrap, 1993, ch. 6, the parametric bootstrap.)
//
// A window is handed over as its rows (methods/observation_window.h): the times, the magnitudes
// and the model values of exactly the window's rows, element i the window's row i.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "methods/fourier_fit.h"
#include "methods/timing_result.h"

namespace kelvara {

inline constexpr int BootstrapReplicateCount = 50;
// With fewer replicates kept (the rest fell back) there is no bootstrap error.
inline constexpr int MinBootstrapReplicates = 25;
// Windows of fewer observations get no noise estimate and no bootstrap error.
inline constexpr int MinBootstrapObservations = 5;
// Scale of the median absolute deviation that makes it the standard deviation of a normal law.
inline constexpr double NormalMadScale = 1.4826;

// Windows of fewer rows get no cubic noise estimate (it needs two neighbours on each side of at
// least three rows).
inline constexpr int MinCubicNoiseObservations = 7;

// The noise from each interior row's residual about the straight line through its two
// neighbours: for each row k (neither the first nor the last),
//   u_k = (t_k - t_{k-1}) / (t_{k+1} - t_{k-1}),
//   r_k = y_k - y_{k-1} - u_k (y_{k+1} - y_{k-1}),
// which for independent noise of deviation sigma has deviation sigma sqrt(1 + u_k^2 + (1 - u_k)^2);
// sigma is 1.4826 times the median of |r_k| / sqrt(1 + u_k^2 + (1 - u_k)^2). The line takes out
// the light curve's own slope, and the median ignores the few points where its curvature or an
// outlier is large. For an even number of values the median is the mean of the two middle ones.
// A row whose value is not a finite number (neighbours at the same time) is left out. Nothing
// for fewer than MinBootstrapObservations rows, for times and magnitudes of different lengths, or
// when no interior row is usable. Only the order and the ratios of the abscissae count, so they
// may be times or phases. `scratch` is working storage, reused between calls.
std::optional<double> LineNoiseEstimate(std::span<const double> time, std::span<const double> mag,
                                        std::vector<double>& scratch);

// The same with the cubic through the two neighbours on each side (rows k - 2, k - 1, k + 1,
// k + 2) in place of the line: r_k = y_k - sum_j w_j y_j with the Lagrange weights w_j of the
// cubic at t_k, deviation sigma sqrt(1 + sum_j w_j^2). The cubic also takes out the curve's bend,
// which the line reads as noise where a few observations span a curved minimum (a contact
// binary sampled every 10 minutes: 20 to 40 mmag against 1 mmag of noise), at the price of a
// wider reach over a kink (the contacts of a narrow eclipse). Nothing for fewer than
// MinCubicNoiseObservations rows.
std::optional<double> CubicNoiseEstimate(std::span<const double> time, std::span<const double> mag,
                                         std::vector<double>& scratch);

// The noise sigma (magnitudes) of a window: the smaller of the line and the cubic estimates (the
// line's alone below MinCubicNoiseObservations rows). Each estimate reads the curve's shape as
// noise where it cannot follow it, never the other way, so the smaller is the nearer; on pure
// noise the smaller of the two is some 5 % low at 10 to 40 rows and 1 % at 500 (measured on
// 4000 windows each). Nothing where the line estimate has none.
std::optional<double> NoiseEstimate(std::span<const double> time, std::span<const double> mag,
                                    std::vector<double>& scratch);

// Windows of fewer rows get no even-polynomial noise estimate (it leaves N - 6 degrees of
// freedom, at least 2).
inline constexpr int MinPolynomialNoiseObservations = 8;

// The residual scatter of a window about the least-squares even polynomial of degree 8 about
// `centre` (the centre of the window's model curve),
//   m(t) = c0 + c1 x^2 + c2 x^4 + c3 x^6 + c4 x^8,   x = (t - centre) / h,
// h the largest |t - centre| of the window: sqrt(SSR / (N - 6)), five coefficients and the
// centre taken from the same rows. For the few rows of a short window, where the neighbour
// estimates read the bend of the minimum as noise (detached eclipses sampled by 8 to 11 points:
// 1.7 times the noise) and the model curve's eight parameters leave too few degrees of freedom,
// the polynomial follows the bend and leaves the noise (measured on 400 generated windows each:
// 1.07 times the noise on detached, 0.96 on contact binaries). Nothing for fewer than
// MinPolynomialNoiseObservations rows, times and magnitudes of different lengths, all rows at the
// centre, or a singular system.
std::optional<double> EvenPolynomialNoise(std::span<const double> time, std::span<const double> mag,
                                          double centre);

// The mirror estimate needs this share of the window's rows, and at least
// MinMirroredObservations of them, to have a mirror image within the window; a mirror image
// lies between two rows no further apart than MaxMirrorGap times the window's median step.
inline constexpr double MinMirroredShare = 0.8;
inline constexpr int MinMirroredObservations = 6;
inline constexpr double MaxMirrorGap = 2.5;

// The mean square of a standard normal variable within the central 80 % of its law,
// 1 - 2 a phi(a) / 0.8 with a = 1.28155 the 90 % point: how the mirror estimate's trimmed mean
// square is made a variance.
inline constexpr double MirrorKeptShare = 0.8;
inline constexpr double TrimmedNormalSquare = 0.437724594903639;

// The noise of a window from the part of its residuals about a symmetric model curve that is not
// symmetric about the curve's centre: for each row k whose mirror image t' = 2 centre - t_k lies
// between rows j and j + 1 at most MaxMirrorGap median steps apart (and is not interpolated with
// a weight on row k itself),
//   u = (t' - t_j) / (t_{j+1} - t_j),   a_k = e_k - e_j - u (e_{j+1} - e_j),
// e the residuals y - model, which for independent noise of deviation sigma has deviation
// sigma sqrt(1 + u^2 + (1 - u)^2). sigma is the root of the mean square of the smallest
// MirrorKeptShare of the |a_k| / sqrt(...) over TrimmedNormalSquare, times sqrt(p / (p - 1)),
// p half the rows mirrored (the pairs; the centre fitted to the same residuals took one of
// them). A symmetric curve that the series cannot follow (a narrow eclipse in a flat window,
// which it meets with ripples on both sides) leaves the same misfit at a row and at its mirror
// image, so the misfit cancels and the noise remains, together with any misfit that is not
// symmetric (an asymmetric minimum, a centre in the wrong place), which does move a time.
// Measured on 400 generated windows each (median ratio to the true noise): narrow eclipses at
// 20 to 30 minutes 1.0 where the model's residual scatter reads 1.21 and the neighbour estimate
// 1.22; dense and sparse windows 0.93 to 1.0. Nothing where fewer than MinMirroredShare of the
// rows, or fewer than MinMirroredObservations, have a mirror image (a branch in a gap, or a
// centre near a window end: what the misfit there does to the time is unknown), or where the
// lengths differ.
std::optional<double> MirrorNoiseEstimate(std::span<const double> time, std::span<const double> mag,
                                          std::span<const double> model, double centre,
                                          std::vector<double>& scratch);

// The median of the values (the mean of the two middle ones for an even count); reorders them.
// NaN for no values.
double MedianOf(std::span<double> values);

// The middle value (of an even count the upper of the two), found by partition: for the
// millions of values of a long light curve; reorders them. NaN for no values.
double MiddleValue(std::span<double> values);

// The seed of a window's replicates: from its first row and its EventType, so that the same data
// file gives the same bootstrap errors on every run, and different windows unrelated deviates.
std::uint64_t BootstrapSeed(int firstRow, int eventType);

// Standard normal deviates by the Box-Muller transform (Box and Muller 1958, Ann. Math. Stat. 29,
// 610) on the 64-bit Mersenne Twister, whose output the C++ standard fixes bit for bit for a
// given seed: the deviates do not depend on the standard library's version, as its own normal
// distribution would. Each pair of uniforms gives two deviates, the cosine one first.
struct NormalDeviates {
  explicit NormalDeviates(std::uint64_t seed) : engine(seed) {}

  double Next();

  // A uniform deviate in (0, 1]: the top 53 bits of one engine output, plus one, times 2^-53.
  // Never 0, so the logarithm of the transform stays finite.
  double Uniform();

  std::mt19937_64 engine;
  double spare = 0.0;
  bool haveSpare = false;
};

// Times one replicate: the replicate's magnitudes y* of the window's rows go through the method
// with the window's times; the result is on the model centre's time scale.
using ReplicateTiming = std::function<TimingResult(std::span<const double> replicateMag)>;

// Why a method's time got no bootstrap error.
enum class NoBootstrapReason : std::uint8_t {
  None,                // it has one
  TooFewObservations,  // the window has fewer than MinBootstrapObservations rows
  NoNoiseEstimate,     // no interior row gave a usable residual
  NoModel,             // no curve could be fitted to the window
  TooFewReplicates,    // fewer than MinBootstrapReplicates replicates were timed without fallback
  NotComputed,         // the bootstrap was not run for this time
};

struct BootstrapOutcome {
  bool haveError = false;
  double error = 0.0;  // days, when haveError
  int kept = 0;        // replicates that did not fall back
  // The error was widened by the distance of the method's time on the data from the model's
  // centre, which its replicates' spread did not explain (core/bootstrap_run.h).
  bool widened = false;
};

// The replicate loop and its spread for one method: fills `replicate` (one cell for each row of
// the window) with model[k] + noise g for b = 1..BootstrapReplicateCount (g from
// NormalDeviates(seed), in row order within a replicate), times each by `timeReplicate`, leaves
// out the replicates that fell back (or whose time is not a finite number), and forms the spread
// about `centre`. Calls with the same model, noise and seed see the same replicate curves, so
// different methods are compared on the same data. No error when `model` is empty or `replicate`
// has another length.
BootstrapOutcome BootstrapError(std::span<const double> model, double noise, std::uint64_t seed,
                                double centre, std::span<double> replicate,
                                const ReplicateTiming& timeReplicate);

// How far the model curve's parameters may lie from the fitted ones: the lower Cholesky factor L
// of their covariance noise^2 C (C the inverse curvature matrix of a unit-weight fit), so that
// a + L z with z standard normal is a curve the data allow as well as the fitted one.
struct CurveSpread {
  std::array<double, FourierParameterCount * FourierParameterCount> lower{};  // [i][j], from 0
};

// A drawn curve may move the values at the window's rows by at most this many times what the
// straight-line approximation of the fit gives (in sum of squares over the noise variance).
inline constexpr double MaxCurveMove = 4.0;

// The spread of the fit whose inverse curvature matrix (unit weights, [row][column] from 1 with
// a stride of MaxFitParameters) is `inverseCurvature`, for the noise `noise`; nothing when the
// matrix is not positive definite or not finite.
std::optional<CurveSpread> CurveSpreadOf(
    const std::array<double, MaxFitParameters * MaxFitParameters>& inverseCurvature, double noise);

// How the curves of the replicates are worked out at the window's rows: by FourierModel, or for
// an imported light curve's dense windows, whose thousands of replicate values a window make the
// drawing a fifth of the bootstrap, by FourierModelByRecurrence (the same curves to some 1e-15).
enum class CurveEvaluation : std::uint8_t { Exact, ByRecurrence };

// The replicate loop about a curve: for b = 1..BootstrapReplicateCount the replicate's curve is
// a_b = curve + L z_b (z_b: eight deviates, first; a_b = curve without a spread), its values at
// the window's times plus noise g (then one deviate per row, in row order) are timed by
// `timeReplicate`, and the spread is taken of T*_b - T_b, the replicate's time less its own
// curve's centre a_b[8]. So the error holds both the noise and how far the method's time may lie
// from the centre of any curve the data allow: where a gap leaves a branch of the minimum
// unobserved, the curves the data allow differ in the gap and so do their centres, while a
// method that follows the observations does not. Replicates that fell back, whose time is no
// number, or whose curve is not finite at every row, are left out. No error for a window without
// rows.
BootstrapOutcome CurveBootstrapError(std::span<const double> time, const FourierParameters& curve,
                                     const CurveSpread* spread, double noise, std::uint64_t seed,
                                     const ReplicateTiming& timeReplicate);

// Working storage of the replicate loops about a curve, reused from one window to the next.
struct CurveReplicateWork {
  std::vector<double> fitted;         // the fitted curve's values at the window's rows
  std::vector<double> replicates;     // the magnitudes of a run of replicates, one after another
  std::vector<double> centres;        // their curves' centres a_b[8]
  std::vector<unsigned char> finite;  // whether each is finite at every row
};

// The replicate values of at most this many cells (replicates times rows) are held at once: the
// replicates of an ordinary window all together, those of a window of thousands of rows a run at
// a time.
inline constexpr std::size_t DefaultReplicateCells = std::size_t{1} << 16;

// CurveBootstrapError for several methods at once, outcomes[i] that of timings[i] (equal
// lengths): the replicates depend on the curve, spread, noise and seed alone, so each is drawn
// once and timed by every method in turn, runs of replicates of at most `replicateCells` cells
// at a time. Each outcome is to the bit what CurveBootstrapError gives for its timing alone,
// whatever `replicateCells` (at least one replicate is held at a time).
void CurveBootstrapErrors(std::span<const double> time, const FourierParameters& curve,
                          const CurveSpread* spread, double noise, std::uint64_t seed,
                          std::span<const ReplicateTiming> timings,
                          std::span<BootstrapOutcome> outcomes, CurveReplicateWork& work,
                          std::size_t replicateCells = DefaultReplicateCells,
                          CurveEvaluation evaluation = CurveEvaluation::Exact);

// The spread of one method's replicate times about their curves' centres, the replicates added
// in order: a replicate that fell back, or whose time is no number, is left out.
struct ReplicateSpread {
  void Add(const TimingResult& result, double centre);
  // The root mean square of the offsets, with at least MinBootstrapReplicates kept.
  BootstrapOutcome Outcome() const;
  double sum = 0.0;
  int kept = 0;
};

// All BootstrapReplicateCount replicates about a curve at once, for timing them elsewhere (a
// window's replicates over several threads): replicate b is the b-th of CurveBootstrapErrors,
// drawn from the same deviates.
struct CurveReplicates {
  std::size_t rows = 0;
  std::vector<double> fitted;         // the fitted curve's values at the window's rows
  std::vector<double> values;         // replicate b's magnitudes at [b * rows, (b + 1) * rows)
  std::vector<double> centres;        // their curves' centres a_b[8]
  std::vector<unsigned char> finite;  // whether each is finite at every row
  std::span<const double> Replicate(std::size_t b) const {
    return {values.data() + b * rows, rows};
  }
};
void DrawCurveReplicates(std::span<const double> time, const FourierParameters& curve,
                         const CurveSpread* spread, double noise, std::uint64_t seed,
                         CurveReplicates& replicates,
                         CurveEvaluation evaluation = CurveEvaluation::Exact);

}  // namespace kelvara
