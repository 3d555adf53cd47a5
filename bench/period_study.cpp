// The period search measured on generated binaries and on the real light curves of the shared
// data folder (not run by the tests; period/period_search_test.cpp runs a smaller set):
//   kelvara_period_study [binaries=320] [threads=4] [--cases] [--index N] [--max-rows N]
// prints, over the generated set, the share with the period within 1e-4 relative and the right
// one of P and P/2, the share of epochs within 3 errors of a true primary minimum, the normalised
// spread of the period errors, and the share of wrong periods without `ambiguous-half-period`;
// then the real curves' periods against the published ones. --cases prints a line per binary,
// --index N studies binary N alone; --max-rows N takes only binaries of at most N rows (the
// tests' quick set: 40 binaries, --max-rows 12000).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "period/period_search.h"
#include "testsupport/binary_population.h"
#include "testsupport/period_scoring.h"
#include "testsupport/real_eclipses.h"

namespace {

using kelvara::period::BrightnessKind;
using kelvara::period::FindPeriod;
using kelvara::period::LightCurveSpans;
using kelvara::period::PeriodSearchOptions;
using kelvara::period::PeriodSearchResult;
namespace ts = kelvara::testsupport;

void RealCurve(const char* name, const ts::RealLightCurve& curve, double publishedPeriod,
               int threads) {
  if (curve.name.empty()) {
    std::printf("%-10s  not in the data folder\n", name);
    return;
  }
  PeriodSearchOptions options;
  options.threads = threads;
  LightCurveSpans spans{curve.time, curve.mag, {}, BrightnessKind::Magnitude};
  const auto start = std::chrono::steady_clock::now();
  const PeriodSearchResult r = FindPeriod(spans, options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "%-10s  %zu rows  period %.7f +- %.7f  published %.7f  relative %.1e  %s  flags %u"
      "  secondary phase %.4f  %.3f s\n",
      name, curve.time.size(), r.period, r.periodError, publishedPeriod,
      std::abs(r.period - publishedPeriod) / publishedPeriod,
      kelvara::period::PeriodSearchOutcomeName(r.outcome), r.flags, r.secondaryPhase, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int binaries = 320;
  int threads = 4;
  bool cases = false;
  int first = 0;
  int maxRows = std::numeric_limits<int>::max();
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cases") == 0) {
      cases = true;
    } else if (std::strcmp(argv[i], "--index") == 0 && i + 1 < argc) {
      first = std::atoi(argv[++i]);
      binaries = 1;
      cases = true;
    } else if (std::strcmp(argv[i], "--max-rows") == 0 && i + 1 < argc) {
      maxRows = std::atoi(argv[++i]);
    } else if (positional++ == 0) {
      binaries = std::atoi(argv[i]);
    } else {
      threads = std::atoi(argv[i]);
    }
  }
  ts::PeriodScore score;
  double searchSeconds = 0.0;
  for (int index = first; score.cases() < binaries; ++index) {
    const ts::StudyBinary binary = ts::MakeStudyBinary(index, maxRows);
    if (binary.curve.size() == 0) continue;
    const ts::GoodRows rows = ts::GoodRowsOf(binary.curve);
    PeriodSearchOptions options;
    options.threads = threads;
    options.keepCurves = false;
    const auto start = std::chrono::steady_clock::now();
    const PeriodSearchResult result =
        FindPeriod({rows.time, rows.flux, rows.error, BrightnessKind::Flux}, options);
    searchSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const ts::PeriodCase c = score.Add(binary, result);
    if (cases) {
      std::printf(
          "%4d %-18s P %9.5f e %.2f ratio %.2f snr %6.0f rows %7zu | %-16s P %10.6f "
          "err %7.1e z %6.2f epoch z %6.2f flags %u %s\n",
          index, binary.label.c_str(), binary.star.period, binary.star.eccentricity,
          binary.geometry.secondaryDepth / binary.geometry.primaryDepth, binary.signalToNoise,
          rows.time.size(), kelvara::period::PeriodSearchOutcomeName(result.outcome), result.period,
          result.periodError / binary.star.period, c.periodZ, c.epochZ, result.flags,
          c.rightPeriod ? "" : (c.flagged ? "WRONG (flagged)" : "WRONG"));
    }
  }
  std::printf("%s", score.Summary().c_str());
  std::printf("search time %.1f s over %d binaries on %d threads\n\n", searchSeconds, binaries,
              threads);

  // The real curves against their published periods: EK Com's 0.2666852 d (its source's
  // VOTable, olgavoz1971/mikulasek-eb data/EK_Com_sector_49.vot), and the line through its
  // twenty reference minima over 2.6 days; HD 23642's ellc fit.
  const ts::RealLightCurve ekCom = ts::LoadEkComTess();
  RealCurve("EK Com", ekCom, 0.2666852, threads);
  RealCurve("EK Com", ekCom, ts::ReferencePeriod(ekCom), threads);
  RealCurve("HD 23642", ts::LoadHd23642K2(), 2.4611357, threads);
  std::printf(
      "CM Dra      two single eclipses one cycle apart (TESS sector 16, 30 and 26 points):"
      " too few for a search; their reference minima give 1.2683811 d against the"
      " published 1.2683900 d\n");
  return 0;
}
