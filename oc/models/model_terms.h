// The O - C a model predicts for one minimum, as a template of the parameters' number type so that
// the least-squares fit can differentiate it automatically (ceres::Jet, whose value is its member
// `a`; this header needs none of Ceres) and the sampler evaluate it in plain doubles. Used inside
// oc/models only.
//
// Parameter vector of a fit (see ParameterLayout):
//   t0, p          O - C = t0 + p x + q x^2, x = E / cycleScale (the linear ephemeris' corrections,
//   q              the cycles scaled to at most 1 so that the columns of the fit are of like size)
//   per body:      A (days), P3 (days), u = e cos w, v = e sin w, lambda = the mean longitude
//                  M + w at the reference time (radians); (u, v) and lambda stay defined for a
//                  circular orbit, on which the O - C depends linearly on u and v (Ford 2006,
//                  ApJ 642, 505, sec. 4.1), so the least squares and their covariance behave there
//   apsidal:       u = e cos w0, v = e sin w0, rate = (dw/dE) cycleScale (radians)
//   inclination:   i (radians), when fitted
#pragma once

#include <cmath>
#include <numbers>
#include <type_traits>
#include <vector>

#include "oc/models/apsidal_series.h"
#include "oc/models/kepler.h"
#include "oc/models/model_catalog.h"

namespace kelvara::oc::internal {

// The value of a number: a double, or the value part of an automatic derivative.
template <typename T>
double ScalarOf(const T& x) {
  if constexpr (std::is_arithmetic_v<T>) {
    return x;
  } else {
    return ScalarOf(x.a);
  }
}

// One minimum as the fit sees it.
struct PreparedPoint {
  double cycle = 0.0;   // the model's cycle: as given, or the nominal one for apsidal motion
  double x = 0.0;       // cycle / cycleScale
  double tau = 0.0;     // time - referenceTime, days
  double oc = 0.0;      // time - (epoch + period cycle) of the reference ephemeris
  double weight = 1.0;  // 1 / sigma
  bool secondary = false;
};

struct ParameterLayout {
  int quadratic = -1;           // index of q, or -1
  int lightTime[2] = {-1, -1};  // first index of each body's five, or -1
  int apsidal = -1;             // first index of h, k, rate, or -1
  int inclination = -1;         // index of i, or -1
  int count = 2;

  static ParameterLayout Of(const OcModelEntry& entry, bool fitInclination) {
    ParameterLayout layout;
    if (entry.quadratic) layout.quadratic = layout.count++;
    for (int body = 0; body < entry.lightTimeBodies; ++body) {
      layout.lightTime[body] = layout.count;
      layout.count += 5;
    }
    if (entry.apsidal) {
      layout.apsidal = layout.count;
      layout.count += 3;
      if (fitInclination) layout.inclination = layout.count++;
    }
    return layout;
  }
};

// What the model needs besides the parameters.
struct ModelConstants {
  double referencePeriod = 0.0;
  double cycleScale = 1.0;
  double fixedCotSquared = 0.0;  // cot^2 i when the inclination is held
};

// sin E and cos E for the mean anomaly M: Kepler's equation solved on the values, then, for
// automatic differentiation, one Newton step E + (M - E + e sin E) / (1 - e cos E) in T, which
// leaves the value as it is and carries the derivatives of the implicit solution.
template <typename T>
void EccentricAnomalyTrig(const T& meanAnomaly, const T& e, T& sine, T& cosine) {
  const EccentricAnomaly solved = SolveKepler(ScalarOf(meanAnomaly), ScalarOf(e));
  if constexpr (std::is_same_v<T, double>) {
    sine = solved.sine;
    cosine = solved.cosine;
  } else {
    using std::cos;
    using std::sin;
    const T anomaly =
        solved.value + (meanAnomaly - solved.value + e * solved.sine) / (1.0 - e * solved.cosine);
    sine = sin(anomaly);
    cosine = cos(anomaly);
  }
}

// The light time of one body (its five parameters at `b`) at the time tau after the reference.
template <typename T>
T LightTimeTerm(const T* b, double tau) {
  using std::sqrt;
  const T& amplitude = b[0];
  const T& period = b[1];
  const T eSquared = b[2] * b[2] + b[3] * b[3];
  T e = T(0.0), cosW = T(1.0), sinW = T(0.0);
  if (ScalarOf(eSquared) > 0.0) {
    e = sqrt(eSquared);
    cosW = b[2] / e;
    sinW = b[3] / e;
  }
  // M = 2 pi tau / P3 + lambda - w; the turns are taken off on the values (the derivatives do not
  // see a whole number of turns).
  using std::atan2;
  const T w = ScalarOf(eSquared) > 0.0 ? atan2(b[3], b[2]) : T(0.0);
  T meanAnomaly = (2.0 * std::numbers::pi) * tau / period + b[4] - w;
  meanAnomaly -=
      2.0 * std::numbers::pi * std::nearbyint(ScalarOf(meanAnomaly) / (2.0 * std::numbers::pi));
  T sineE, cosineE;
  EccentricAnomalyTrig(meanAnomaly, e, sineE, cosineE);
  return amplitude * (sinW * cosineE + sqrt(1.0 - e * e) * cosW * sineE);
}

// The same in plain doubles with the body's constants worked out once for all the minima (the
// sampler's many evaluations).
struct LightTimeConstants {
  double amplitude = 0.0;
  double meanMotion = 0.0;  // 2 pi / P3
  double e = 0.0;
  double sinW = 0.0, cosW = 1.0;
  double root = 1.0;                    // sqrt(1 - e^2)
  double meanAnomalyAtReference = 0.0;  // lambda - w
};

inline LightTimeConstants LightTimeConstantsOf(const double* b) {
  LightTimeConstants c;
  c.amplitude = b[0];
  c.meanMotion = 2.0 * std::numbers::pi / b[1];
  c.e = std::hypot(b[2], b[3]);
  double w = 0.0;
  if (c.e > 0.0) {
    c.cosW = b[2] / c.e;
    c.sinW = b[3] / c.e;
    w = std::atan2(b[3], b[2]);
  }
  c.root = std::sqrt(1.0 - c.e * c.e);
  c.meanAnomalyAtReference = b[4] - w;
  return c;
}

inline double LightTime(const LightTimeConstants& c, double tau) {
  const EccentricAnomaly anomaly = SolveKepler(c.meanMotion * tau + c.meanAnomalyAtReference, c.e);
  return c.amplitude * (c.sinW * anomaly.cosine + c.root * c.cosW * anomaly.sine);
}

// The apsidal term Ps D / (2 pi) of one minimum.
template <typename T>
T ApsidalTerm(const ParameterLayout& layout, const ModelConstants& constants, const T* p,
              const PreparedPoint& point) {
  using std::atan2;
  using std::cos;
  using std::sin;
  using std::sqrt;
  const T* a = p + layout.apsidal;
  const T eSquared = a[0] * a[0] + a[1] * a[1];
  const T e = ScalarOf(eSquared) > 0.0 ? sqrt(eSquared) : T(0.0);
  const T w0 = ScalarOf(eSquared) > 0.0 ? atan2(a[1], a[0]) : T(0.0);
  T w = w0 + a[2] * point.x;
  if (point.secondary) w += std::numbers::pi;
  T cotSquared = T(constants.fixedCotSquared);
  if (layout.inclination >= 0) {
    const T& i = p[layout.inclination];
    const T cotI = cos(i) / sin(i);
    cotSquared = cotI * cotI;
  }
  const T siderealPeriod = constants.referencePeriod + p[1] / constants.cycleScale;
  return siderealPeriod * ApsidalDisplacement(e, cos(w), sin(w), cotSquared) /
         (2.0 * std::numbers::pi);
}

// The O - C the model predicts for `point`.
template <typename T>
T PredictedOc(const ParameterLayout& layout, const ModelConstants& constants, const T* p,
              const PreparedPoint& point) {
  T oc = p[0] + p[1] * point.x;
  if (layout.quadratic >= 0) oc += p[layout.quadratic] * (point.x * point.x);
  for (const int body : layout.lightTime) {
    if (body >= 0) oc += LightTimeTerm(p + body, point.tau);
  }
  if (layout.apsidal >= 0) oc += ApsidalTerm(layout, constants, p, point);
  return oc;
}

}  // namespace kelvara::oc::internal
