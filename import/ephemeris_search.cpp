/*
 * Runs the period search on a curve and turns its result into either an ephemeris for the table or
 * a sentence for the user. SearchEphemeris drives both: a Found outcome goes to FoundEphemerisOf,
 * any other to SearchProblemText, so exactly one of `found` and `problem` is filled, while the raw
 * result is kept in both cases. Times are taken to be on the given standard already; nothing here
 * converts them.
 */
#include "import/ephemeris_search.h"

#include <algorithm>
#include <utility>

#include "format/decimal_text.h"
#include "platform/machine_threads.h"

namespace kelvara {
namespace {

// This order is the order of the names in FoundEphemeris::flags, and a flag absent from the list
// is not passed on.
constexpr period::PeriodFlag kFlags[] = {
    period::PeriodFlag::AmbiguousHalfPeriod, period::PeriodFlag::NoSecondary,
    period::PeriodFlag::FewEclipses, period::PeriodFlag::AmbiguousPrimary};

}  // namespace

FoundEphemeris FoundEphemerisOf(const period::PeriodSearchResult& result, TimeStandard standard,
                                bool depthsInMagnitudes) {
  FoundEphemeris found;
  // The standard is only attached as a label; the epoch is copied unchanged.
  found.ephemeris = Ephemeris{result.epoch, result.period, standard};
  found.epochError = result.epochError;
  found.periodError = result.periodError;
  found.secondaryPhase = result.secondaryPhase;
  found.depthsInMagnitudes = depthsInMagnitudes;
  found.primaryDepth = result.primaryDepth;
  found.secondaryDepth = result.secondaryDepth;
  found.primaryWidth = result.primaryWidth;
  found.secondaryWidth = result.secondaryWidth;
  found.primaryEclipses = result.primaryEclipses;
  found.secondaryEclipses = result.secondaryEclipses;
  found.method = result.method;
  for (const period::PeriodFlag flag : kFlags) {
    if (result.has(flag)) found.flags.emplace_back(period::PeriodFlagName(flag));
  }
  return found;
}

std::string SearchProblemText(const period::PeriodSearchResult& result,
                              const period::PeriodSearchOptions& options, double span) {
  const std::string range = "from " + ShortestNumberText(options.minPeriod) + " to " +
                            ShortestNumberText(options.maxPeriod) + " days";
  std::string reason;
  switch (result.outcome) {
    case period::PeriodSearchOutcome::Found:
      // Returns before the prefix is added, so a successful search gives an empty text.
      return "";
    case period::PeriodSearchOutcome::TooFewPoints:
      reason = "fewer than 50 usable points";
      break;
    case period::PeriodSearchOutcome::ConstantData:
      reason = "the brightness does not vary";
      break;
    case period::PeriodSearchOutcome::BadRange:
      // For a range of 0.2 to 30 days and a span of 0.3 days, even the shortest period needs 0.4
      // days to fit twice.
      reason = "no period " + range + " fits twice into the light curve's " +
               FixedNumberText(span, 2) + " days";
      break;
    case period::PeriodSearchOutcome::NothingFound:
      reason = "nothing periodic " + range;
      break;
    case period::PeriodSearchOutcome::TooFewEclipses:
      reason = "fewer than two eclipses of the best period could be timed";
      break;
    case period::PeriodSearchOutcome::Cancelled:
      reason = "the search was cancelled";
      break;
  }
  return "no ephemeris found in the light curve: " + reason;
}

EphemerisSearch SearchEphemeris(const SearchedCurve& curve, TimeStandard standard,
                                period::PeriodSearchOptions options) {
  // `options` is a copy, so the caller's thread count stays as it was; a negative count is treated
  // like 0.
  if (options.threads <= 0) options.threads = MachineThreads();
  const period::BrightnessKind kind =
      curve.brightnessIsFlux ? period::BrightnessKind::Flux : period::BrightnessKind::Magnitude;
  EphemerisSearch search;
  search.result = period::FindPeriod({curve.time, curve.brightness, {}, kind}, options);
  if (search.result.outcome == period::PeriodSearchOutcome::Found) {
    search.found =
        FoundEphemerisOf(search.result, standard, kind == period::BrightnessKind::Magnitude);
  } else {
    // The times need not be sorted, so the span comes from the extremes: 5, 1, 3 gives 4. For an
    // empty curve both iterators are end() and must not be dereferenced, hence the test below.
    const auto [first, last] = std::minmax_element(curve.time.begin(), curve.time.end());
    const double span = curve.time.empty() ? 0.0 : *last - *first;
    search.problem = SearchProblemText(search.result, options, span);
  }
  return search;
}

}  // namespace kelvara
