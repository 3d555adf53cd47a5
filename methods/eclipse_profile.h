// The eclipse-profile model of one event window: a phenomenological eclipse profile on a local
// baseline, in magnitudes (V-C: larger is fainter), each observation's model averaged over its
// exposure.
//
// The profile is the one of Mikulasek (2015, A&A 584, A8, eqs. 2 and 3), in time instead of
// phase:
//   F(t) = A (1 + S x + C x^2 + K x^4) psi(x),   x = (t - T0) / D,
//   psi(x) = 1 - {1 - exp[1 - cosh x]}^Gamma,
// with T0 the centre, A the central depth (magnitudes), D the width (days) and Gamma the
// kurtosis: Gamma = 1 gives a rounded bottom, Gamma > 1 a flatter, box-like eclipse, Gamma < 1
// a pointed one (with a kink at the centre). C and K are the paper's correcting factors of the
// profile's shape; S is an odd term of our own, an optional asymmetry (an eclipse that is not
// symmetric about its centre, from a spot or a stream), off unless asked for. psi falls from 1
// at the centre to 0 far from it, so the eclipse has no edge at which the model stops being
// smooth. The term 1 - cosh x is written -2 sinh^2(x / 2), which keeps its digits near the
// centre, where both terms of the difference are close to 1.
//
// The baseline is a polynomial of degree 0, 1 or 2 in v = (t - Tb) / H (Tb and H the middle of
// the window and half its span: the coefficients are magnitudes and of comparable size):
//   m(t) = b0 + b1 v + b2 v^2 + F(t).
//
// A long exposure averages the star's flux, not its magnitude: an observation of exposure E at
// the mid-exposure time t is modelled (Kipping 2010, MNRAS 408, 1758, the supersampling of
// section 3) as the mean flux of the model at n times evenly spread over the exposure,
//   m_obs(t) = -2.5 log10[(1 / n) sum_k 10^(-0.4 m(t + (k - (n - 1) / 2) E / n))],  k = 0..n-1,
// the midpoint rule over n equal parts. A symmetric profile stays symmetric under this average,
// so the exposure moves no centre; it flattens and widens the eclipse, which a model without it
// would read as a different shape.
#pragma once

#include <array>

namespace kelvara {

// The quantities of the model of one window. The fit works on ln D and ln Gamma, which keep the
// width and the kurtosis positive; the model takes them in that form.
enum ProfileQuantity : int {
  ProfileCentre,       // T0, days on the scale of the window's times
  ProfileDepth,        // A, magnitudes
  ProfileLogWidth,     // ln D, D in days
  ProfileLogKurtosis,  // ln Gamma
  ProfileCorrection,   // C
  ProfileQuartic,      // K
  ProfileAsymmetry,    // S
  ProfileBaseline0,    // b0, magnitudes
  ProfileBaseline1,    // b1
  ProfileBaseline2,    // b2
  ProfileQuantityCount
};

using ProfileValues = std::array<double, ProfileQuantityCount>;

// Where the baseline polynomial is centred and how its time is scaled: v = (t - centre) / scale.
struct BaselineFrame {
  double centre = 0.0;
  double scale = 1.0;
};

// How each observation was exposed: its length E (days; 0 for an instantaneous one) and the
// number n of instants over it at which the model is averaged (1 for E = 0).
struct ExposureSampling {
  double length = 0.0;
  int samples = 1;
};

// At most this many instants per exposure.
inline constexpr int MaxExposureSamples = 31;
// The instants lie at most this part of the eclipse's width D apart: the midpoint rule's error
// then stays near a thousandth of the depth at the steepest part of a Gamma = 1 profile.
inline constexpr double ExposureSampleWidths = 0.2;

// The odd number of instants that spreads an exposure of `length` days at most
// ExposureSampleWidths * width apart, from 1 (no exposure, or a width that is no number) to
// MaxExposureSamples. An odd count keeps one instant at the mid-exposure time.
int ExposureSampleCount(double length, double width);

// psi(x) for the kurtosis `gamma` (> 0): 1 at x = 0, falling towards 0 on both sides.
double ProfileKernel(double x, double gamma);

// The model's instantaneous magnitude at t.
double ProfileMagnitude(double t, const ProfileValues& values, const BaselineFrame& frame);

// The model's magnitude of an observation at mid-exposure time t, and its partial derivatives
// with respect to every quantity (derivatives[q] for ProfileQuantity q; those of the terms the
// fit does not use are computed all the same). Nothing is allocated. Returns false where the
// model or a derivative is not a finite number.
bool ExposedProfileMagnitude(double t, const ProfileValues& values, const BaselineFrame& frame,
                             const ExposureSampling& exposure, double& magnitude,
                             ProfileValues& derivatives);

// The same without derivatives.
double ExposedProfileMagnitude(double t, const ProfileValues& values, const BaselineFrame& frame,
                               const ExposureSampling& exposure);

// A fitted model as the plots draw it: its quantities, frame and exposure, its times counted
// from the whole day `origin` (on the table's hjd scale); `fitted` false: none to draw.
struct ProfileCurve {
  bool fitted = false;
  ProfileValues values{};
  BaselineFrame frame;
  ExposureSampling sampling;
  double origin = 0.0;
};

// The curve's magnitude at `hjd` (the table's scale).
double ProfileCurveMagnitude(const ProfileCurve& curve, double hjd);

}  // namespace kelvara
