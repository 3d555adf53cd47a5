// Kepler's equation E - e sin E = M for the eccentric anomaly E of an elliptic orbit (0 <= e < 1).
//
// On the half orbit 0 <= M <= pi (the other half by symmetry) the starting value is Markley's
// (1995, Celest. Mech. Dyn. Astron. 63, 101) cubic approximation, or Danby's (1988, Fundamentals of
// Celestial Mechanics, 2nd ed., sec. 6.6) E0 = M + 0.85 e should it fall outside the bracket below,
// and the iteration is Halley's third-order step (Danby & Burkardt 1983, Celest. Mech. 31, 95) kept
// inside the bracket M <= E <= min(M + e, pi), where the root must lie since E - M = e sin E; a
// step that would leave the bracket is replaced by bisection, so the solution converges for every
// eccentricity below 1, also near e = 1 and M = 0 where Newton's method from a poor start can
// cycle. Markley's fifth-order correction from the start (one sine and cosine) is taken first and
// kept where Kepler's equation then holds to the last bits, as it nearly always does (on 99.4 % of
// a uniform grid of M at e = 0.8; the iteration does the rest); sin E and cos E come out with E,
// from the one sine and cosine through their series. Some 115 ns a solution (libm's cbrt, sin and
// cos and a chain of divisions).
#pragma once

#include <array>
#include <span>

namespace kelvara::oc {

struct EccentricAnomaly {
  double value = 0.0;  // E, in the same turn as the mean anomaly given (E - M lies in [-e, e])
  double sine = 0.0;
  double cosine = 1.0;
};

// E for the mean anomaly `meanAnomaly` (radians, any size) and eccentricity `e`. Not a number
// (value, sine and cosine) when e is outside [0, 1) or M is not finite.
EccentricAnomaly SolveKepler(double meanAnomaly, double e);

// Kepler's equation for one eccentricity and many mean anomalies (a light-time orbit at every
// minimum of a list, for each of the sampler's proposals): a table of the equation at
// Intervals + 1 eccentric anomalies E_k = k pi / Intervals, made once for the eccentricity (one
// sine and cosine a node; each M_k = E_k - e sin E_k is exact, no equation is solved to make it).
// A mean anomaly is placed between the two M_k about it, so that E lies between their E_k (M(E)
// rises); the Taylor series of the inverse function E(M) to the fourth order about the nearer
// node (Lagrange's inversion of the derivatives of M(E) there) starts Halley's iteration, kept in
// that bracket, whose sine and cosine come from the node nearest in E by the addition theorem and
// the series of sin d and cos d (|d| <= pi / 32). No sine or cosine is called for an anomaly. A
// table for the one eccentricity with a short series and a correction is what orbit-fitting codes
// do for speed (Brandt et al. 2021, AJ 162, 186); a grid in E needs no solution to be made.
//
// One Halley step reaches the last bits at nearly every anomaly (a step shorter than
// 3e-6 (1 - e)^(2/3) leaves an error below 1e-17: the error after Halley's step d is some
// C d^3 with C up to about 1 / (4 (1 - e)^2)); the few that need more take further steps. Solve
// for many anomalies goes through the same steps in the same order, a stage at a time over a
// block of anomalies (so that the processor overlaps them), and gives the same bits as one at a
// time. Results agree with SolveKepler to the last few bits the equation allows
// (kepler_test.cpp); some 20-30 ns a solution against SolveKepler's 115 (bench/kepler_bench.cpp).
class KeplerGrid {
 public:
  static constexpr int Intervals = 16;

  // For 0 <= e < 1; every solution is not a number for another e (and for a table made empty).
  explicit KeplerGrid(double e);
  KeplerGrid() = default;

  double eccentricity() const { return e_; }
  // As SolveKepler(meanAnomaly, e).
  EccentricAnomaly Solve(double meanAnomaly) const;
  // sin E and cos E for each of `meanAnomalies` (the same bits as Solve); the spans are of one
  // length.
  void Solve(std::span<const double> meanAnomalies, std::span<double> sine,
             std::span<double> cosine) const;

  struct Node {
    double m = 0.0;                           // M_k
    double sine = 0.0;                        // sin E_k
    double cosine = 1.0;                      // cos E_k
    double series[4] = {1.0, 0.0, 0.0, 0.0};  // dE/dM, (d2E/dM2) / 2, ... at M_k
  };

 private:
  // The interval that holds an anomaly is found from bins of equal width in M: the first
  // interval of each bin, then at most mostInBin_ steps on (the nodes are closer in M than a
  // bin only near the periastron of a very eccentric orbit).
  static constexpr int Bins = 128;

  // The interval [M_k, M_k+1] that holds m, 0 <= m <= pi.
  int IntervalOf(double m) const;

  double e_ = 0.0;
  bool valid_ = false;
  double finalStep_ = 0.0;  // a Halley step at most this long is the last
  int mostInBin_ = 0;
  // The nodes, and after them one at M = infinity for the search.
  std::array<Node, Intervals + 2> nodes_{};
  std::array<unsigned char, Bins> firstInBin_{};
};

}  // namespace kelvara::oc
