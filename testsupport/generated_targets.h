// Generated eclipsing binaries as TESS observes them (testsupport/binary_light_curve.h), imported
// as Kelvara imports a light curve, timed with windows from the ephemeris, and every timed
// eclipse judged against the generator's truth: what the targets' tests and
// bench/target_study measure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "import/light_curve.h"
#include "testsupport/binary_light_curve.h"

namespace kelvara::testsupport {

struct TargetRecipe {
  BinaryStar star;
  Variability variability;
  TessObserving tess;
  std::uint64_t seed = 1;
};

struct GeneratedTarget {
  BinaryStar star;
  BinaryLightCurve curve;  // every row, with the truth of every eclipse
  // The rows a mission's default QUALITY mask keeps (quality 0) with a finite flux, as a FITS
  // reader gives them: BJD_TDB, relative flux, the sector and the exposure of each row.
  LightCurve lightCurve;
};

GeneratedTarget MakeTessTarget(const TargetRecipe& recipe);

// The light curve of rows of a binary's generated curve: the rows of quality 0 with a finite
// flux, or those `keep` says (an index into the curve's rows, ascending).
LightCurve AsLightCurve(const BinaryLightCurve& curve);
LightCurve AsLightCurve(const BinaryLightCurve& curve, const std::vector<int>& keep);

// Imports the light curve into `state` on BJD_TDB with the star's ephemeris, as
// `kelvara-batch --import ... --output-time bjd-tdb` does; false on failure.
bool ImportGeneratedCurve(ProgramState& state, const LightCurve& curve, const BinaryStar& star);

// Each method's figures over a target's eclipses: how many of the fully covered ones it timed,
// and of its timed eclipses how their offsets from the truth compare with their bootstrap
// errors.
struct MethodScore {
  int covered = 0;       // fully covered eclipses (the truth's)
  int timedCovered = 0;  // of them timed: a window, a finite time, no fallback
  // Of the timed fully covered eclipses with a bootstrap error:
  int judged = 0;
  int within3 = 0;           // |offset| <= 3 bootstrap errors
  int beyond3Unflagged = 0;  // beyond 3 with no flag
  int beyond5 = 0;
  double worst = 0.0;              // the largest |offset| / bootstrap error
  std::vector<double> normalised;  // offset / bootstrap error of each judged eclipse
  // The eclipses not fully covered that got a window and a time, and of them those flagged
  // "partial".
  int partlyCovered = 0;
  int partlyCoveredFlagged = 0;
  MethodScore& operator+=(const MethodScore& other);
};
using TargetScore = std::array<MethodScore, TimingMethodCount + 1>;  // [m], element 0 unused

// Every event of the state's last run (with its bootstrap errors) against the truth of `curve`:
// an event is the eclipse of its type nearest its predicted minimum.
TargetScore ScoreTarget(const ProgramState& state, const BinaryLightCurve& curve);

// One timed eclipse further than `limit` bootstrap errors from the truth, for a study to show.
struct Outlier {
  int eventType = 0, number = 0;
  TimingMethod method = Kwee;
  double normalised = 0.0;
  std::string flags;
  int points = 0;
  bool fullyCovered = false;
};
std::vector<Outlier> Outliers(const ProgramState& state, const BinaryLightCurve& curve,
                              double limit);

// The run as `kelvara-batch --import` makes it (windows from the ephemeris, the default
// baseline unless `baseline` is given), then the bootstrap errors.
void RunTarget(ProgramState& state, const WindowChoice& choice, int threads = 0);

// "fourier: timed 120/120 (100.0 %), within 3 errors 98.3 %, beyond 3 unflagged 0.8 %, beyond 5 0,
// worst 4.1".
std::string ScoreText(const MethodScore& score);

}  // namespace kelvara::testsupport
