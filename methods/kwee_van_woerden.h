// Time of minimum by the method of Kwee and van Woerden (1956, Bull. Astron. Inst. Netherlands
// 12, 327): the light curve of the window is put on an even time grid, the symmetry about trial
// grid points is measured by sums of squared differences of mirrored grid points, and a parabola
// through the three sums about the most symmetric point gives the time and its standard error.
#pragma once

#include <span>

#include "methods/timing_result.h"

namespace kelvara {

inline constexpr int MaxKweeGridIndex = 2000;  // the work grid holds indexes 0..2000

// The work grid, kept for the life of the program and overwritten by every call.
extern double GridTime[MaxKweeGridIndex + 1];
extern double GridMag[MaxKweeGridIndex + 1];

// Fills GridTime/GridMag at 0..2n for the rows first..last of the columns. The columns are
// indexed by row number (element 0 unused).
void ResampleWindow(std::span<const double> time, std::span<const double> mag, int first,
                    int last);

TimingResult KweeVanWoerdenTime(std::span<const double> time, std::span<const double> mag,
                                int first, int last);

}  // namespace kelvara
