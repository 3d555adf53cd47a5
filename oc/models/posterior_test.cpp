#include "oc/models/posterior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "oc/models/fit_oc_model.h"
#include "oc/models/oc_generator.h"

namespace kelvara::oc::internal {
namespace {

// For a light-time list and points away from the best fit: the sampled density is the least
// chi^2 over the ephemeris' linear terms (found here by their own least squares), and the draw
// with no deviate is that least-squares solution; the coordinates go back to the parameters.
TEST(SampledPosterior, IsTheLeastChiSquareOverTheLinearTerms) {
  RandomStream random(99);
  const MinimaList list = GenerateLiteList(ExampleLiteRecipe(), random);
  OcFitOptions options;
  options.errors = ErrorMethod::Covariance;
  for (const OcModel model : {OcModel::Lite, OcModel::LiteQuadratic}) {
    const OcFitOutcome outcome = FitOcModel(list, model, options);
    ASSERT_TRUE(outcome.fit);
    const std::vector<double>& best = outcome.fit->bestParameters;
    const FitProblem problem = *PrepareFitProblem(list, model, options).fit;
    const SampledPosterior posterior(problem, best, 1.0);
    const ParameterLayout& layout = problem.layout;
    const int b = layout.lightTime[0];
    ASSERT_EQ(posterior.dimension(), 5);
    ASSERT_EQ(posterior.blobSize(), layout.quadratic >= 0 ? 3 : 2);
    for (const double shift : {0.0, 0.002, -0.01}) {
      std::vector<double> p = best;
      p[static_cast<std::size_t>(b + 1)] *= 1.0 + shift;  // P3
      p[static_cast<std::size_t>(b + 2)] += shift;        // e cos w
      const std::vector<double> theta = posterior.Coordinates(p.data());
      std::vector<double> blob(static_cast<std::size_t>(posterior.blobSize()));
      const double density = posterior.LogDensity(theta, blob);
      // The linear terms' own least squares for the orbit of p.
      std::vector<std::vector<double>> columns(static_cast<std::size_t>(posterior.blobSize()));
      std::vector<double> target;
      for (const PreparedPoint& point : problem.points) {
        columns[0].push_back(1.0);
        columns[1].push_back(point.x);
        if (layout.quadratic >= 0) columns[2].push_back(point.x * point.x);
        target.push_back(point.oc - LightTimeTerm(p.data() + b, point.tau));
      }
      const std::optional<LinearSolution> linear = SolveLinear(problem, columns, target);
      ASSERT_TRUE(linear);
      EXPECT_NEAR(density, -0.5 * linear->chi2, 1e-8 * linear->chi2) << shift;
      const std::vector<double> zeros(blob.size(), 0.0);
      const std::vector<double> drawn =
          posterior.Parameters(theta.data(), blob.data(), zeros.data());
      EXPECT_NEAR(ChiSquare(problem, drawn.data()), linear->chi2, 1e-8 * linear->chi2) << shift;
      for (int j = b; j < b + 5; ++j) {
        EXPECT_NEAR(drawn[static_cast<std::size_t>(j)], p[static_cast<std::size_t>(j)],
                    1e-12 * std::max(1.0, std::fabs(p[static_cast<std::size_t>(j)])))
            << "parameter " << j;
      }
    }
    // Outside the priors: e at its bound.
    std::vector<double> p = best;
    p[static_cast<std::size_t>(b + 2)] = 0.96;
    p[static_cast<std::size_t>(b + 3)] = 0.0;
    std::vector<double> blob(static_cast<std::size_t>(posterior.blobSize()));
    EXPECT_EQ(posterior.LogDensity(posterior.Coordinates(p.data()), blob), -INFINITY);
  }
}

}  // namespace
}  // namespace kelvara::oc::internal
