// The Levenberg-Marquardt step (methods/levenberg_marquardt.h) for any model callable as
// model(t, a, derivatives): the Fourier fit hands its model in directly, so that the compiler can
// put it in the sums' loop instead of calling it through a pointer (the same operations in the
// same order: the same bits). LevenbergMarquardtStep and CurvatureAndGradient are these with a
// FitModel.
#pragma once

#include <cassert>
#include <span>

#include "methods/gauss_jordan.h"
#include "methods/levenberg_marquardt.h"

namespace kelvara {
namespace detail {

// Completes the list with the numbers of the held parameters and checks it: the first mfit
// entries must be distinct parameter numbers 1..ma. Returns false (after reporting) when they
// are not; entries written before the fault was found stay written.
bool CompleteParameterList(std::span<int> lista, int ma, int mfit, const MessageSink& report);

}  // namespace detail

template <typename Model>
void CurvatureAndGradientOf(std::span<const double> x, std::span<const double> y,
                            std::span<const double> sigma, int n, std::span<const double> p, int ma,
                            std::span<const int> lista, int mfit, MatrixView curvature,
                            std::span<double> gradient, double& chiSquare, const Model& model) {
  assert(ma >= 1 && ma <= MaxFitParameters);
  assert(mfit >= 1 && mfit <= ma);
  assert(n < static_cast<int>(x.size()) && n < static_cast<int>(y.size()) &&
         n < static_cast<int>(sigma.size()));

  // The sums are kept in the call's own arrays, and the fitted parameters' derivatives in list
  // order, so that the compiler may keep them apart from the caller's storage; each sum takes its
  // terms in point order. Row j of the lower triangle is summed two columns at a time, columns
  // k = 2q + 1 and 2q + 2 in sums[j][q] (a pair's second column past j is an upper cell, summed
  // and never read): the same multiplication and addition for each cell as one at a time, so
  // the same bits, in half the instructions.
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));
  constexpr int Pairs = MaxFitParameters / 2;
  static_assert(MaxFitParameters % 2 == 0);
  Pair sums[MaxFitParameters + 1][Pairs] = {};
  double gradientSums[MaxFitParameters + 1] = {};
  double chiSquareSum = 0.0;

  double d[MaxFitParameters + 1] = {};
  double fitted[MaxFitParameters + 1] = {};
  const std::span<double> derivatives(d, static_cast<std::size_t>(ma) + 1);
  for (int i = 1; i <= n; ++i) {
    const double m = model(x[i], p, derivatives);
    const double w = 1.0 / (sigma[i] * sigma[i]);
    const double r = y[i] - m;
    for (int j = 1; j <= mfit; ++j) fitted[j] = d[lista[j]];
    Pair columns[Pairs];
    for (int q = 0; q < Pairs; ++q) columns[q] = Pair{fitted[2 * q + 1], fitted[2 * q + 2]};
    for (int j = 1; j <= mfit; ++j) {
      const double t = w * fitted[j];
      const Pair tt = {t, t};
      for (int q = 0; q <= (j - 1) / 2; ++q) sums[j][q] = sums[j][q] + columns[q] * tt;
      gradientSums[j] = gradientSums[j] + r * t;
    }
    chiSquareSum = chiSquareSum + w * (r * r);
  }
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= j; ++k) curvature(j, k) = sums[j][(k - 1) / 2][(k - 1) % 2];
    gradient[j] = gradientSums[j];
  }
  chiSquare = chiSquareSum;

  // The curvature matrix is symmetric: only the lower triangle was summed.
  for (int j = 2; j <= mfit; ++j) {
    for (int k = 1; k < j; ++k) curvature(k, j) = curvature(j, k);
  }
}

template <typename Model>
void LevenbergMarquardtStepOf(std::span<const double> x, std::span<const double> y,
                              std::span<const double> sigma, int n, std::span<double> a, int ma,
                              std::span<int> lista, int mfit, MatrixView c, MatrixView alpha,
                              double& chiSquare, const Model& model, double& lambda,
                              LevenbergMarquardtState& state, const MessageSink& report) {
  assert(ma >= 1 && ma <= MaxFitParameters);
  assert(mfit >= 1 && mfit <= ma);
  assert(static_cast<int>(a.size()) > ma && static_cast<int>(lista.size()) > ma);
  if (lambda < 0.0) {
    if (!detail::CompleteParameterList(lista, ma, mfit, report)) return;
    lambda = 0.001;
    CurvatureAndGradientOf(x, y, sigma, n, a, ma, lista, mfit, alpha, state.gradient, chiSquare,
                           model);
    state.previousChiSquare = chiSquare;
  }

  // The augmented system: the curvature matrix with its diagonal raised by the factor
  // (1 + lambda), which turns the step from Gauss-Newton (small lambda) towards a short step
  // down the gradient (large lambda).
  double increments[MaxFitParameters + 1] = {};
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= mfit; ++k) c(j, k) = alpha(j, k);
    c(j, j) = alpha(j, j) * (1.0 + lambda);
    increments[j] = state.gradient[j];
  }
  GaussJordan(c, mfit, MatrixView{increments + 1, 1}, 1, report);

  // With lambda exactly 0 the augmented matrix was the curvature matrix itself, so c now holds
  // its inverse, the covariance matrix of the fitted parameters.
  if (lambda == 0.0) {
    SortCovariance(c, ma, lista, mfit);
    return;
  }

  double trial[MaxFitParameters + 1] = {};
  for (int j = 1; j <= ma; ++j) trial[j] = a[j];
  for (int j = 1; j <= mfit; ++j) trial[lista[j]] = a[lista[j]] + increments[j];

  const std::span<double> trialGradient(increments, static_cast<std::size_t>(mfit) + 1);
  CurvatureAndGradientOf(x, y, sigma, n,
                         std::span<const double>(trial, static_cast<std::size_t>(ma) + 1), ma,
                         lista, mfit, c, trialGradient, chiSquare, model);

  if (chiSquare <= state.previousChiSquare) {
    // Success (an unchanged chi-square counts as one): move to the trial and trust the
    // quadratic model more.
    lambda = lambda * 0.1;
    state.previousChiSquare = chiSquare;
    for (int j = 1; j <= mfit; ++j) {
      for (int k = 1; k <= mfit; ++k) alpha(j, k) = c(j, k);
      state.gradient[j] = increments[j];
      a[lista[j]] = trial[lista[j]];
    }
  } else {
    // Failure: keep the parameters, damp harder, and show the caller the chi-square it holds.
    lambda = lambda * 10.0;
    chiSquare = state.previousChiSquare;
  }
}

}  // namespace kelvara
