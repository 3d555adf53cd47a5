#include "methods/eclipse_profile.h"

#include <algorithm>
#include <cmath>

namespace kelvara {
namespace {

// 0.4 ln 10: 10^(-0.4 m) = exp(-FluxPerMagnitude m).
constexpr double FluxPerMagnitude = 0.921034037197618;
// 2.5 / ln 10: -2.5 log10(f) = -MagnitudePerLogFlux ln f.
constexpr double MagnitudePerLogFlux = 1.0857362047581294;

// psi(x) and its derivatives with respect to x and to Gamma, with w = 1 - exp(1 - cosh x):
//   psi = 1 - w^Gamma,   dpsi/dx = -Gamma w^(Gamma - 1) (1 - w) sinh x,
//   dpsi/dGamma = -w^Gamma ln w.
// At the centre (w = 0) both derivatives are 0 (for Gamma < 1 the profile has a kink there and 0
// is the mean of its two slopes); far out, where exp(1 - cosh x) underflows (|x| > 7.3), psi
// and both derivatives are 0.
struct Kernel {
  double value = 1.0;
  double slope = 0.0;
  double byGamma = 0.0;
};

Kernel KernelAt(double x, double gamma) {
  Kernel k;
  const double halfSinh = std::sinh(0.5 * x);
  const double exponent = -2.0 * halfSinh * halfSinh;  // 1 - cosh x, without its cancellation
  const double expm1 = std::expm1(exponent);
  const double w = -expm1;
  const double u = 1.0 + expm1;  // exp(1 - cosh x)
  if (!(w > 0.0)) return k;      // the centre
  if (u == 0.0) {                // far from the eclipse
    k.value = 0.0;
    return k;
  }
  const double logW = std::log(w);
  const double wGamma = std::exp(gamma * logW);
  // sinh x = 2 sinh(x / 2) cosh(x / 2)
  const double sinhX = 2.0 * halfSinh * std::sqrt(1.0 + halfSinh * halfSinh);
  k.value = 1.0 - wGamma;
  k.slope = -gamma * (wGamma / w) * u * sinhX;
  k.byGamma = -wGamma * logW;
  return k;
}

// The model's magnitude at the instant s and its derivatives.
void InstantMagnitude(double s, const ProfileValues& p, const BaselineFrame& frame,
                      double& magnitude, ProfileValues& d) {
  const double width = std::exp(p[ProfileLogWidth]);
  const double gamma = std::exp(p[ProfileLogKurtosis]);
  const double x = (s - p[ProfileCentre]) / width;
  const double x2 = x * x;
  const Kernel k = KernelAt(x, gamma);
  const double depth = p[ProfileDepth];
  const double c = p[ProfileCorrection];
  const double quartic = p[ProfileQuartic];
  const double skew = p[ProfileAsymmetry];
  const double q = 1.0 + skew * x + c * x2 + quartic * x2 * x2;
  const double qSlope = skew + 2.0 * c * x + 4.0 * quartic * x2 * x;
  const double dip = depth * q * k.value;
  const double dipSlope = depth * (qSlope * k.value + q * k.slope);  // d(dip)/dx

  const double v = (s - frame.centre) / frame.scale;
  const double baseline =
      p[ProfileBaseline0] + p[ProfileBaseline1] * v + p[ProfileBaseline2] * v * v;
  magnitude = baseline + dip;

  d[ProfileCentre] = -dipSlope / width;
  d[ProfileDepth] = q * k.value;
  d[ProfileLogWidth] = -dipSlope * x;
  d[ProfileLogKurtosis] = depth * q * k.byGamma * gamma;
  d[ProfileCorrection] = depth * x2 * k.value;
  d[ProfileQuartic] = depth * x2 * x2 * k.value;
  d[ProfileAsymmetry] = depth * x * k.value;
  d[ProfileBaseline0] = 1.0;
  d[ProfileBaseline1] = v;
  d[ProfileBaseline2] = v * v;
}

// The offset of instant k of n from the mid-exposure time.
double SampleOffset(int k, const ExposureSampling& exposure) {
  const double step = exposure.length / static_cast<double>(exposure.samples);
  return (static_cast<double>(k) - 0.5 * static_cast<double>(exposure.samples - 1)) * step;
}

bool AllFinite(double magnitude, const ProfileValues& d) {
  if (!std::isfinite(magnitude)) return false;
  return std::all_of(d.begin(), d.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

int ExposureSampleCount(double length, double width) {
  if (!(length > 0.0) || !(width > 0.0)) return 1;
  const double parts = std::ceil(length / (ExposureSampleWidths * width));
  if (!(parts < static_cast<double>(MaxExposureSamples))) return MaxExposureSamples;
  const int n = std::max(1, static_cast<int>(parts));
  return n % 2 == 1 ? n : n + 1;
}

double ProfileKernel(double x, double gamma) {
  return KernelAt(x, gamma).value;
}

double ProfileMagnitude(double t, const ProfileValues& values, const BaselineFrame& frame) {
  double magnitude = 0.0;
  ProfileValues d{};
  InstantMagnitude(t, values, frame, magnitude, d);
  return magnitude;
}

bool ExposedProfileMagnitude(double t, const ProfileValues& values, const BaselineFrame& frame,
                             const ExposureSampling& exposure, double& magnitude,
                             ProfileValues& derivatives) {
  if (exposure.samples <= 1 || !(exposure.length > 0.0)) {
    InstantMagnitude(t, values, frame, magnitude, derivatives);
    return AllFinite(magnitude, derivatives);
  }
  // The mean flux relative to the first instant's, so that no flux overflows:
  //   m_obs = m_0 - 2.5 log10(sum_k f_k / n),   f_k = 10^(-0.4 (m_k - m_0)),
  // and dm_obs/dp = sum_k f_k dm_k/dp / sum_k f_k.
  double first = 0.0;
  ProfileValues d{};
  InstantMagnitude(t + SampleOffset(0, exposure), values, frame, first, d);
  double fluxSum = 1.0;
  ProfileValues weighted = d;
  for (int k = 1; k < exposure.samples; ++k) {
    double m = 0.0;
    InstantMagnitude(t + SampleOffset(k, exposure), values, frame, m, d);
    const double f = std::exp(-FluxPerMagnitude * (m - first));
    fluxSum = fluxSum + f;
    for (int q = 0; q < ProfileQuantityCount; ++q) weighted[q] = weighted[q] + f * d[q];
  }
  magnitude =
      first - MagnitudePerLogFlux * std::log(fluxSum / static_cast<double>(exposure.samples));
  for (int q = 0; q < ProfileQuantityCount; ++q) derivatives[q] = weighted[q] / fluxSum;
  return AllFinite(magnitude, derivatives);
}

double ExposedProfileMagnitude(double t, const ProfileValues& values, const BaselineFrame& frame,
                               const ExposureSampling& exposure) {
  double magnitude = 0.0;
  ProfileValues d{};
  ExposedProfileMagnitude(t, values, frame, exposure, magnitude, d);
  return magnitude;
}

double ProfileCurveMagnitude(const ProfileCurve& curve, double hjd) {
  return ExposedProfileMagnitude(hjd - curve.origin, curve.values, curve.frame, curve.sampling);
}

}  // namespace kelvara
