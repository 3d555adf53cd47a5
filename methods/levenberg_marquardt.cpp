#include "methods/levenberg_marquardt.h"

#include "methods/levenberg_marquardt_internal.h"

#include <cassert>

namespace kelvara {
namespace detail {

bool CompleteParameterList(std::span<int> lista, int ma, int mfit, const MessageSink& report) {
  const auto improper = [&report] {
    if (report) report({"Improper permutation in LISTA"});
    return false;
  };
  int next = mfit + 1;
  for (int p = 1; p <= ma; ++p) {
    int count = 0;
    for (int j = 1; j <= mfit; ++j) {
      if (lista[j] == p) ++count;
    }
    if (count == 0) {
      // A missing number when the list has no room left means some entry is not valid.
      if (next > ma) return improper();
      lista[next] = p;
      ++next;
    } else if (count > 1) {
      return improper();
    }
  }
  if (next != ma + 1) return improper();
  return true;
}

}  // namespace detail

void CurvatureAndGradient(std::span<const double> x, std::span<const double> y,
                          std::span<const double> sigma, int n, std::span<const double> p, int ma,
                          std::span<const int> lista, int mfit, MatrixView curvature,
                          std::span<double> gradient, double& chiSquare, FitModel model) {
  CurvatureAndGradientOf(x, y, sigma, n, p, ma, lista, mfit, curvature, gradient, chiSquare, model);
}

void SortCovariance(MatrixView c, int ma, std::span<const int> lista, int mfit) {
  // Clear the lower triangle, then move each covariance of two fitted parameters from the upper
  // triangle in list order to the lower triangle in parameter order.
  for (int j = 1; j <= ma - 1; ++j) {
    for (int i = j + 1; i <= ma; ++i) c(i, j) = 0.0;
  }
  for (int i = 1; i <= mfit - 1; ++i) {
    for (int j = i + 1; j <= mfit; ++j) {
      if (lista[j] > lista[i]) {
        c(lista[j], lista[i]) = c(i, j);
      } else {
        c(lista[i], lista[j]) = c(i, j);
      }
    }
  }

  // Park the diagonal in row 1 (its upper part is rebuilt from the lower triangle below), then
  // put each variance on the diagonal of its parameter; held parameters get 0.
  const double s = c(1, 1);
  for (int j = 1; j <= ma; ++j) {
    c(1, j) = c(j, j);
    c(j, j) = 0.0;
  }
  c(lista[1], lista[1]) = s;
  for (int j = 2; j <= mfit; ++j) c(lista[j], lista[j]) = c(1, j);

  for (int j = 2; j <= ma; ++j) {
    for (int i = 1; i <= j - 1; ++i) c(i, j) = c(j, i);
  }
}

void LevenbergMarquardtStep(std::span<const double> x, std::span<const double> y,
                            std::span<const double> sigma, int n, std::span<double> a, int ma,
                            std::span<int> lista, int mfit, MatrixView c, MatrixView alpha,
                            double& chiSquare, FitModel model, double& lambda,
                            LevenbergMarquardtState& state, const MessageSink& report) {
  LevenbergMarquardtStepOf(x, y, sigma, n, a, ma, lista, mfit, c, alpha, chiSquare, model, lambda,
                           state, report);
}

}  // namespace kelvara
