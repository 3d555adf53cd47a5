// A population of generated eclipsing binaries for measuring a period search: the same index
// always gives the same binary and light curve (binary_light_curve.h).
//
// Periods log-uniform, 0.2 to 30 days as seen by TESS (1 to 3 sectors, enough for 2.7 periods,
// cadences 20 s to 30 min) and 0.2 to 3 days from the ground (2 to 4 seasons of nights of 2 to 6
// hours), no eclipse shorter than four cadences. Radii shrinking with the period as Kepler's third
// law has it, inclinations that give eclipses, eccentric orbits in a fifth (periods above 1.5
// days), surface-brightness ratios that give secondary-to-primary depth ratios of 0.05 to 1,
// contact-like curves at the shortest periods, spots in two fifths, red noise in two fifths. The
// white noise is set by the primary's signal-to-noise ratio over all the eclipses the data cover,
// log-uniform from 50 (hard) to 5000 (easy).
#pragma once

#include <limits>
#include <string>

#include "testsupport/binary_light_curve.h"

namespace kelvara::testsupport {

struct StudyBinary {
  std::string label;  // "tess 3x120s", "ground 3 seasons", ...
  bool ground = false;
  BinaryStar star;
  EclipseGeometry geometry;
  BinaryLightCurve curve;
  Variability variability;     // the spots and noise the curve was made with
  double signalToNoise = 0.0;  // the primary's, over every covered eclipse
};

// Binary `index`; with `maxRows`, one sampled by more rows is returned without its curve (which
// is most of the cost).
StudyBinary MakeStudyBinary(int index, int maxRows = std::numeric_limits<int>::max());

// The speed measurements' target: a detached binary (P = 1.8374 d) in three consecutive TESS
// sectors at 20 s, some 340 000 rows, with spots, red and white noise.
StudyBinary PeriodBenchTarget();

// The tests' detached binary of unequal eclipses: P = 2.3456 d, epoch 2459000.8, radii 0.09 and
// 0.07, inclination 88.5 degrees, surface-brightness ratio 0.35 (depths about 0.5 and 0.17).
BinaryStar DetachedTestStar();

// `star` seen by TESS in `sectors` (the first starting 3.1 days before its epoch) at
// `cadenceSeconds`, with white noise of `noise` (relative flux).
BinaryLightCurve TessCurveOf(const BinaryStar& star, double noise, double cadenceSeconds,
                             std::vector<int> sectors = {1}, std::uint64_t seed = 1);

// The rows with quality 0 and a finite flux: what an import keeps by default.
struct GoodRows {
  std::vector<double> time, flux, error;
};
GoodRows GoodRowsOf(const BinaryLightCurve& curve);

// The rows as a plain-columns light curve: a header line "# BJD_TDB flux flux_err", then one line
// of the three numbers (17 significant digits) per row.
std::string ColumnsText(const GoodRows& rows);

}  // namespace kelvara::testsupport
