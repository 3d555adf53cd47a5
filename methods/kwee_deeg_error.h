// Deeg's revised error of the Kwee and van Woerden time (Deeg 2021, Galaxies 9, 1), beside the
// classic error that KweeVanWoerdenTime returns (methods/kwee_van_woerden.h), for the same walk,
// sums and parabola.
//
// Kwee and van Woerden's error sigma^2 = (4ac - b^2) / (4 a^2 (Z - 1)) is S(T0) / (a (Z - 1)):
// the value S(T0) = c - b^2 / (4a) of the parabola through the three reflection sums at its
// vertex, over its curvature a and the Z - 1 degrees of freedom of the Z = N / 4 independent
// observations. S(T0) stands for what the noise alone leaves in the sums at the true centre. On
// a precise light curve, whose in- and egress change more between neighbouring points than the
// noise does, the sums about three neighbouring trial times are not a parabola of the noise:
// the vertex lies far above the noise's share, or near or below zero (the error is then tiny,
// or the square root of a negative number), and the classic error is several times too large
// or too small.
//
// Deeg's revision keeps the curvature of the sums, which the shape of the eclipse fixes, and
// puts in place of S(T0) the sum the noise gives at the true centre: each of the P squared
// differences of the sum holds the noise of two points, 2 sigma^2, so
//   sigma_T0^2 = 2 sigma^2 P / (a (Z - 1)),   Z = N_r / 4,
// sigma the noise of one observation (magnitudes, given by the caller: hdeeg/KvW asks for the
// light curve's rms), P the pairs of the sums, and N_r the observations in the stretch of the
// light curve that the three sums reflect (an eclipse cut off by the window's end reflects
// fewer observations than the window holds, and its Z is smaller).
#pragma once

#include <span>

namespace kelvara {

struct KweeDeegError {
  double error = 0.0;      // days; 0 where none could be formed
  int pairs = 0;           // P
  int reflected = 0;       // N_r
  double curvature = 0.0;  // a, magnitudes^2 per day^2
};

// Deeg's error of the Kwee time of the window whose rows' times and V-C magnitudes are `time`
// and `mag`, for the noise `noise` (magnitudes, the standard deviation of one observation).
// No error (0) where the classic method falls back, the parabola opens downwards, Z is not
// above 1, or the noise is not a positive number.
KweeDeegError KweeDeegErrorOf(std::span<const double> time, std::span<const double> mag,
                              double noise);

}  // namespace kelvara
