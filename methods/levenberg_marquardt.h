// One step of Levenberg-Marquardt weighted least squares (Marquardt 1963, J. SIAM 11, 431; as
// set out in Press et al., Numerical Recipes, 1986, section 14.4), with a list of which parameters
// are fitted and which are held, and the covariance matrix on request.
//
// The caller owns the data, the parameters, the matrices, the chi-square and the damping factor
// lambda, and decides when to stop. The usual sequence is one call with lambda < 0 (initialise
// and make the first step), calls with lambda as the previous call left it for as long as the
// caller wishes to iterate, and one call with lambda = 0 (the covariance matrix).
//
// Vectors are indexed from 1 (element 0 unused); matrices are MatrixViews [row][column] from 1.
#pragma once

#include <array>
#include <span>

#include "methods/gauss_jordan.h"
#include "methods/message_sink.h"

namespace kelvara {

inline constexpr int MaxFitParameters = 8;

// A fitted model: returns its value at abscissa t for the parameters a[1..ma] and writes the
// partial derivatives with respect to each parameter into derivatives[1..ma].
using FitModel = double (*)(double t, std::span<const double> a, std::span<double> derivatives);

// What the step keeps from one call to the next: the chi-square and the gradient vector
// (entries 1..mfit) of the last accepted parameters. The caller owns it, one for each fit in
// progress, and hands it to every call of that fit: the initialising call sets it, accepted
// steps change it, the covariance call reads it.
struct LevenbergMarquardtState {
  double previousChiSquare = 0.0;
  std::array<double, MaxFitParameters + 1> gradient{};
};

// At the parameters p[1..ma], with weights 1 / sigma^2 over the points 1..n: the chi-square, the
// curvature matrix (half the Hessian, rows and columns 1..mfit in list order) and the gradient
// vector (entries 1..mfit, half the negative gradient of chi-square). Calls the model once per
// point.
void CurvatureAndGradient(std::span<const double> x, std::span<const double> y,
                          std::span<const double> sigma, int n, std::span<const double> p, int ma,
                          std::span<const int> lista, int mfit, MatrixView curvature,
                          std::span<double> gradient, double& chiSquare, FitModel model);

// Turns c, whose first mfit rows and columns hold the covariance matrix of the fitted parameters
// in list order, into the full ma x ma covariance matrix in parameter order; the rows and
// columns of held parameters become 0.
void SortCovariance(MatrixView c, int ma, std::span<const int> lista, int mfit);

// One Levenberg-Marquardt step for the points x, y, sigma[1..n] and the parameters a[1..ma], of
// which lista[1..mfit] are fitted (the initialising call writes the held ones into
// lista[mfit + 1..ma], in increasing order).
//   lambda < 0: checks lista (an improper list is reported as "Improper permutation in LISTA"
//     and nothing else happens), sets lambda = 0.001, computes chi-square, alpha and the state
//     at a, then steps as below;
//   lambda = 0: leaves in c the covariance matrix (the inverse of alpha) in parameter order and
//     changes nothing else;
//   lambda > 0: solves (alpha + lambda diag(alpha)) delta = gradient and tries a + delta; a
//     chi-square no larger than the previous one is accepted (a, alpha, chi-square and the
//     state take the trial's values, lambda shrinks tenfold), otherwise lambda grows tenfold and
//     chi-square is set back to that of the parameters still held in a.
// c (ma x ma) is the step's work matrix; alpha (at least mfit x mfit) is the curvature matrix at
// the accepted parameters; `state` is the fit's state kept between calls. Solver messages go to
// `report`; the step carries on with what the solver left. The step does not check n, ma or mfit
// beyond assertions: ma <= MaxFitParameters.
void LevenbergMarquardtStep(std::span<const double> x, std::span<const double> y,
                            std::span<const double> sigma, int n, std::span<double> a, int ma,
                            std::span<int> lista, int mfit, MatrixView c, MatrixView alpha,
                            double& chiSquare, FitModel model, double& lambda,
                            LevenbergMarquardtState& state, const MessageSink& report);

}  // namespace kelvara
