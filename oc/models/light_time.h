// The light-travel-time effect of a third body on the times of minimum of an eclipsing binary
// (Irwin 1952, ApJ 116, 211, eq. 1): the binary moves on an orbit about the system's centre of
// mass, and each minimum is seen later by the light time across the binary's distance from the
// plane of the sky through that centre,
//   dt = A [ (1 - e^2) / (1 + e cos nu) sin(nu + omega) + e sin omega ],
// with A = a12 sin i3 / c the projected semi-major axis of the binary's orbit in light days, e,
// omega its eccentricity and argument of periastron, and nu the true anomaly at the time of the
// minimum: M = 2 pi (t - T3) / P3, E - e sin E = M (kepler.h), and r cos nu = a (cos E - e), r sin
// nu = a sqrt(1 - e^2) sin E. In the eccentric anomaly the term e sin omega cancels:
//   dt = A [ sin omega cos E + sqrt(1 - e^2) cos omega sin E ].
// The curve's semi-amplitude is A sqrt(1 - e^2 cos^2 omega) (Irwin 1959, AJ 64, 149).
//
// The mass function of the third body (Mayer 1990, Bull. Astron. Inst. Czechosl. 41, 231),
//   f(m3) = (m3 sin i3)^3 / (m12 + m3)^2 = 4 pi^2 (a12 sin i3)^3 / (G P3^2),
// with a12 sin i3 = c A, G the Gaussian gravitational constant's square k^2 (au^3 / day^2 per solar
// mass), gives the least third mass for a binary mass m12 at i3 = 90 deg.
#pragma once

namespace kelvara::oc {

struct LightTimeOrbit {
  double amplitude = 0.0;  // A, days
  double period = 0.0;     // P3, days
  double eccentricity = 0.0;
  double omega = 0.0;       // radians
  double periastron = 0.0;  // T3, on the minima's time scale
};

// dt (days) at the time `time` (on the scale of the periastron time).
double LightTimeDelay(const LightTimeOrbit& orbit, double time);

// f(m3) in solar masses for A in days and P3 in days.
double MassFunction(double amplitudeDays, double periodDays);

// The third mass (solar masses) at i3 = 90 deg for the mass function `massFunction` and the binary
// mass `binaryMass` (solar masses): the root of m^3 / (m12 + m)^2 = f. Not a number for a mass
// function or binary mass that is not a positive finite number.
double MinimumThirdMass(double massFunction, double binaryMass);

// The speed of light in au per day (c = 299792458 m/s, 1 au = 149597870700 m, IAU 2012 B2) and the
// Gaussian gravitational constant (radians per day, IAU 1976).
inline constexpr double LightSpeedAuPerDay = 299792458.0 * 86400.0 / 149597870700.0;
inline constexpr double GaussianGravitationalConstant = 0.01720209895;

}  // namespace kelvara::oc
