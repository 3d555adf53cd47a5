/*
 * Makes a generated TESS target, runs Kelvara's import and timing on it, and compares the times
 * with the generator's truth. The steps share one ProgramState and must go in order:
 * ImportGeneratedCurve, RunTarget, then ScoreTarget or Outliers with the same BinaryLightCurve
 * that was imported. Both judges pair events with true eclipses through MatchEvents and measure
 * each offset in units of the event's bootstrap error.
 */
#include "testsupport/generated_targets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/bootstrap_run.h"
#include "core/event_flags.h"
#include "core/run_driver.h"
#include "core/timed_events.h"
#include "import/import_light_curve.h"
#include "testsupport/real_timings.h"

namespace kelvara::testsupport {

GeneratedTarget MakeTessTarget(const TargetRecipe& recipe) {
  GeneratedTarget target;
  target.star = recipe.star;
  const BinaryModel model(recipe.star);
  // recipe.seed goes to the light curve only; the sampling is set by recipe.tess, which has a seed
  // of its own.
  target.curve =
      MakeBinaryLightCurve(model, recipe.variability, TessSampling(recipe.tess), recipe.seed);
  target.lightCurve = AsLightCurve(target.curve);
  return target;
}

LightCurve AsLightCurve(const BinaryLightCurve& curve) {
  std::vector<int> keep;
  for (int i = 0; i < curve.size(); ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    // Only the row numbers are collected here, so that both overloads fill the light curve in one
    // place.
    if (curve.quality[k] == 0 && std::isfinite(curve.flux[k])) keep.push_back(i);
  }
  return AsLightCurve(curve, keep);
}

LightCurve AsLightCurve(const BinaryLightCurve& curve, const std::vector<int>& keep) {
  LightCurve lc;
  for (int i : keep) {
    const std::size_t k = static_cast<std::size_t>(i);
    lc.time.push_back(curve.time[k]);
    lc.brightness.push_back(curve.flux[k]);
    // The 1-based row in the full generated curve, not in the kept rows: if row 0 is dropped, the
    // first line is 2.
    lc.line.push_back(i + 1);
    lc.sector.push_back(curve.segment[k]);
    lc.exposure.push_back(curve.exposure[k]);
  }
  lc.brightnessIsFlux = true;
  lc.timeColumnName = "TIME";
  lc.brightnessColumnName = "PDCSAP_FLUX";
  lc.timeStandard = ColumnTimeStandard{TimeStandard::BjdTdb, 0.0};
  lc.targetName = "generated";
  lc.observer = "TESS";
  return lc;
}

bool ImportGeneratedCurve(ProgramState& state, const LightCurve& curve, const BinaryStar& star) {
  ImportSettings settings;
  settings.format = LightCurveFormat::Fits;
  settings.outputStandard = TimeStandard::BjdTdb;
  // The star's epoch is given in the same time standard as the curve and the output, so times can
  // be compared with the truth without a conversion between standards.
  settings.ephemeris = Ephemeris{star.epoch, star.period, TimeStandard::BjdTdb};
  return ImportLightCurve(state, curve, "generated.fits", settings, nullptr);
}

void RunTarget(ProgramState& state, const WindowChoice& choice, int threads) {
  // The run comes first because the bootstrap works on its results. Without the bootstrap errors
  // the judges below have no unit for an offset: Outliers returns nothing and ScoreTarget judges
  // none.
  RunAll(state, DefaultPhaseWindows(), choice, Selection{}, nullptr, {.threadCount = threads});
  ComputeBootstrapErrors(state, threads);
}

MethodScore& MethodScore::operator+=(const MethodScore& other) {
  covered += other.covered;
  timedCovered += other.timedCovered;
  judged += other.judged;
  within3 += other.within3;
  beyond3Unflagged += other.beyond3Unflagged;
  beyond5 += other.beyond5;
  partlyCovered += other.partlyCovered;
  partlyCoveredFlagged += other.partlyCoveredFlagged;
  worst = std::max(worst, other.worst);
  // The offsets themselves are pooled, not their mean or spread, so ScoreText can work out both
  // over all targets together.
  normalised.insert(normalised.end(), other.normalised.begin(), other.normalised.end());
  return *this;
}

namespace {

// The event of the last run that stands for each eclipse of the truth (EventType and number, 0
// for none): of the eclipse's kind, the one whose predicted minimum (or window's middle) lies
// within a quarter period of it.
struct EventMatch {
  // Both run parallel to curve.eclipses: element i holds the event's number and type for true
  // eclipse i.
  std::vector<int> eventOf, typeOf;
};
EventMatch MatchEvents(const ProgramState& state, const BinaryLightCurve& curve) {
  const double period = state.ephemeris ? state.ephemeris->period : 1.0;
  EventMatch match;
  std::vector<int>& eventOf = match.eventOf;
  std::vector<int>& typeOf = match.typeOf;
  eventOf.assign(curve.eclipses.size(), 0);
  typeOf.assign(curve.eclipses.size(), 0);
  ForEachEventOfTheLastRun(state, [&](int e, int n) {
    double centre = state.windows.predictedTime[e][n];
    // A predicted time of 0 stands for none; the middle of the window's first and last times takes
    // its place.
    if (centre == 0.0) {
      centre = (state.observations.hjd[state.windows.firstRow[e][n]] +
                state.observations.hjd[state.windows.lastRow[e][n]]) /
               2.0;
    }
    const EclipseKind kind = e == 1 ? EclipseKind::Primary : EclipseKind::Secondary;
    for (std::size_t i = 0; i < curve.eclipses.size(); ++i) {
      const TrueEclipse& truth = curve.eclipses[i];
      if (truth.kind != kind) continue;
      // The truth is reduced first, to the scale of the state's times. Eclipses of one kind lie a
      // period apart, so a quarter period either side cannot reach two of them: with 2.4 d the
      // reach is 0.6 d. If two events fit one eclipse, the one visited last is kept.
      if (std::fabs(ReducedJulianDate(truth.time) - centre) < period / 4.0) {
        eventOf[i] = n;
        typeOf[i] = e;
      }
    }
  });
  return match;
}

}  // namespace

std::vector<Outlier> Outliers(const ProgramState& state, const BinaryLightCurve& curve,
                              double limit) {
  std::vector<Outlier> outliers;
  const EventMatch match = MatchEvents(state, curve);
  for (std::size_t i = 0; i < curve.eclipses.size(); ++i) {
    const int e = match.typeOf[i], n = match.eventOf[i];
    if (n == 0 || !state.haveBootstrapErrors) continue;
    const EventDetails& d = state.eventDetails[e][n];
    for (const TimingMethodEntry& entry : TimingMethods()) {
      const TimingMethod m = entry.method;
      if (!state.lastRunSelection.RunsMethod(m) || !d.haveBootstrapError[m]) continue;
      const double z = (state.results.time[m][e][n] - ReducedJulianDate(curve.eclipses[i].time)) /
                       d.bootstrapError[m];
      // Written as a negation so that a NaN offset is skipped too. A time 0.0012 d late with an
      // error of 0.0003 d gives z = 4 and passes a limit of 3.
      if (!(std::fabs(z) > limit)) continue;
      outliers.push_back({e, n, m, z, EventFlagsText(EventFlagsOf(state, e, n, m)),
                          state.windows.lastRow[e][n] - state.windows.firstRow[e][n] + 1,
                          curve.eclipses[i].fullyCovered});
    }
  }
  return outliers;
}

TargetScore ScoreTarget(const ProgramState& state, const BinaryLightCurve& curve) {
  TargetScore score;
  const EventMatch match = MatchEvents(state, curve);
  const std::vector<int>& eventOf = match.eventOf;
  const std::vector<int>& typeOf = match.typeOf;
  for (std::size_t i = 0; i < curve.eclipses.size(); ++i) {
    const TrueEclipse& truth = curve.eclipses[i];
    const int e = typeOf[i], n = eventOf[i];
    for (const TimingMethodEntry& entry : TimingMethods()) {
      const TimingMethod m = entry.method;
      if (!state.lastRunSelection.RunsMethod(m)) continue;
      MethodScore& s = score[static_cast<std::size_t>(m)];
      // Counted before the check for an event, so an eclipse that got no window lowers the
      // method's timed percentage.
      if (truth.fullyCovered) ++s.covered;
      if (n == 0) continue;
      const EventDetails& d = state.eventDetails[e][n];
      const double time = state.results.time[m][e][n];
      const bool timed = std::isfinite(time) && !d.fellBack[m];
      // A partly covered eclipse is checked only for its "partial" flag; its offset never enters
      // the judged figures.
      if (!truth.fullyCovered) {
        ++s.partlyCovered;
        if (EventFlagsOf(state, e, n, m).Has(EventFlag::Partial)) ++s.partlyCoveredFlagged;
        continue;
      }
      if (timed) ++s.timedCovered;
      if (!timed || !state.haveBootstrapErrors || !d.haveBootstrapError[m]) continue;
      const double z = (time - ReducedJulianDate(truth.time)) / d.bootstrapError[m];
      ++s.judged;
      s.normalised.push_back(z);
      s.worst = std::max(s.worst, std::fabs(z));
      // These counts need not add up to `judged`: a flagged event at z = 6 raises beyond5 but
      // neither within3 nor beyond3Unflagged, while an unflagged one raises both of the beyond
      // counts.
      if (std::fabs(z) <= 3.0) {
        ++s.within3;
      } else if (EventFlagsOf(state, e, n, m).Empty()) {
        ++s.beyond3Unflagged;
      }
      if (std::fabs(z) > 5.0) ++s.beyond5;
    }
  }
  return score;
}

std::string ScoreText(const MethodScore& s) {
  // A method with nothing covered or judged prints 0 instead of dividing by zero.
  const auto percent = [](int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; };
  // The spread of the normalised offsets (1 for right errors) and their mean (a bias).
  std::vector<double> z = s.normalised;
  double mean = 0.0;
  for (double v : z) mean += v;
  mean = z.empty() ? 0.0 : mean / static_cast<double>(z.size());
  const double spread = z.empty() ? 0.0 : RobustSpread(z);
  char text[300];
  std::snprintf(text, sizeof text,
                "timed %d/%d (%.1f %%), within 3 errors %.1f %%, beyond 3 unflagged %.1f %%, "
                "beyond 5 %d, worst %.1f, spread %.2f, mean %+.2f; partly covered %d, %d of "
                "them flagged partial",
                s.timedCovered, s.covered, percent(s.timedCovered, s.covered),
                percent(s.within3, s.judged), percent(s.beyond3Unflagged, s.judged), s.beyond5,
                s.worst, spread, mean, s.partlyCovered, s.partlyCoveredFlagged);
  return text;
}

}  // namespace kelvara::testsupport
