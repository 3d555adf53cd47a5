// The times of minimum of an eccentric eclipsing binary whose line of apsides turns (apsidal
// motion), as the series of Gimenez & Garcia-Pelayo (1983, Ap&SS 92, 203) in powers of the
// eccentricity e to e^5, with the inclination i kept exactly in every coefficient through
// k = cot^2 i.
//
// A minimum falls where the projected separation of the stars is least. Relative to the mean
// conjunction (mean longitude pi/2 for the primary minimum, 3 pi/2 for the secondary) the mean
// longitude there is ahead by
//   D = e D1 + e^2 D2 + e^3 D3 + e^4 D4 + e^5 D5,
//   D1 = -(2 + k) cos w
//   D2 = (3/4 + 3k/2 + k^2/2) sin 2w
//   D3 = -(k^2/4 + 3k^3/8) cos w + (1/3 + 3k/2 + 5k^2/4 + 5k^3/24) cos 3w
//   D4 = (1/8 + k/4 + k^2/2 + k^3 + k^4/2) sin 2w - (5/32 + 5k/4 + 15k^2/8 + 3k^3/4) sin 4w
//   D5 = -(k^2/4 + 7k^3/8 + 35k^4/32 + 35k^5/64) cos w
//        + (1/8 + 9k/16 + 15k^2/16 + 53k^3/32 + 93k^4/64 + 45k^5/128) cos 3w
//        - (3/40 + 15k/16 + 35k^2/16 + 49k^3/32 + 7k^4/64 - 77k^5/640) cos 5w,
// w the argument of periastron at that minimum, for the secondary minimum w + pi. The coefficients
// were derived for this code (derive_apsidal_series.py, sympy) from the condition of least
// separation and the expansion of the mean anomaly in the true one; at k = 0 they are the
// classical equation of the centre at conjunction, and the first order gives Sterne's (1939)
// separation of the minima, T2 - T1 = Ps/2 + (Ps/pi) e cos w (1 + csc^2 i). The test compares the
// series with the numerically exact minimum: its error falls as e^6, some 0.3 e^6 radians of mean
// longitude (at e = 0.3, Ps 3e-5; at e = 0.1, Ps 5e-8).
//
// With w = w0 + (dw/dE) E and the sidereal period Ps, the minima fall at
//   T = T0 + Ps E + Ps D / (2 pi),
// E whole for a primary minimum and whole + 1/2 for a secondary one (the mean longitude advances
// 2 pi in Ps; the anomalistic period is Pa = Ps / (1 - (dw/dE) / 2 pi)), and the apsidal period
// is U = 2 pi Ps / (dw/dE).
#pragma once

namespace kelvara::oc {

// D (radians of mean longitude) for the eccentricity `e`, the cosine and sine of the argument of
// periastron `w` and k = cot^2 i. A template so that automatic differentiation can use it.
template <typename T>
T ApsidalDisplacement(const T& e, const T& cosW, const T& sinW, const T& k) {
  // Multiple angles by the recurrences cos nw = 2 cos w cos (n-1)w - cos (n-2)w and the same for
  // the sine.
  const T cos2 = 2.0 * cosW * cosW - 1.0;
  const T sin2 = 2.0 * sinW * cosW;
  const T cos3 = 2.0 * cosW * cos2 - cosW;
  const T sin4 = 2.0 * cos2 * sin2;
  const T cos4 = 2.0 * cos2 * cos2 - 1.0;
  const T cos5 = 2.0 * cosW * cos4 - cos3;
  const T k2 = k * k, k3 = k2 * k, k4 = k3 * k, k5 = k4 * k;
  const T d1 = -(2.0 + k) * cosW;
  const T d2 = (0.75 + 1.5 * k + 0.5 * k2) * sin2;
  const T d3 = -(0.25 * k2 + 0.375 * k3) * cosW +
               (1.0 / 3.0 + 1.5 * k + 1.25 * k2 + (5.0 / 24.0) * k3) * cos3;
  const T d4 = (0.125 + 0.25 * k + 0.5 * k2 + k3 + 0.5 * k4) * sin2 -
               (5.0 / 32.0 + 1.25 * k + 1.875 * k2 + 0.75 * k3) * sin4;
  const T d5 = -(0.25 * k2 + 0.875 * k3 + (35.0 / 32.0) * k4 + (35.0 / 64.0) * k5) * cosW +
               (0.125 + 0.5625 * k + 0.9375 * k2 + (53.0 / 32.0) * k3 + (93.0 / 64.0) * k4 +
                (45.0 / 128.0) * k5) *
                   cos3 -
               (0.075 + 0.9375 * k + 2.1875 * k2 + (49.0 / 32.0) * k3 + (7.0 / 64.0) * k4 -
                (77.0 / 640.0) * k5) *
                   cos5;
  return e * (d1 + e * (d2 + e * (d3 + e * (d4 + e * d5))));
}

}  // namespace kelvara::oc
