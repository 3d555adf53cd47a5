// The ephemeris of a light curve found from the curve itself, before the import makes its table
// (which needs one for its phases): the period search of period/period_search.h on the rows the
// import keeps, their times already on the table's standard (ConvertCurve,
// import/import_light_curve.h). The epoch found is then a full Julian date on the table's
// standard, as an ephemeris given to the import is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/found_ephemeris.h"
#include "period/period_search.h"
#include "timescales/time_standard.h"

namespace kelvara {

// The curve as the search takes it: times (full Julian dates on the table's standard) and the
// brightness as the file gives it.
struct SearchedCurve {
  std::vector<double> time;
  std::vector<double> brightness;
  bool brightnessIsFlux = false;
};

struct EphemerisSearch {
  // The search's own result: its periodogram and folded curve where the options keep them, the
  // epoch a full Julian date on the table's standard.
  period::PeriodSearchResult result;
  std::optional<FoundEphemeris> found;  // when the search found a period
  // Why it found none, for the user: "no ephemeris found in the light curve: nothing periodic
  // from 0.2 to 30 days".
  std::string problem;
};

// Searches `curve`, whose times are on `standard`. `options.threads` 0 takes the machine's
// processors.
EphemerisSearch SearchEphemeris(const SearchedCurve& curve, TimeStandard standard,
                                period::PeriodSearchOptions options);

// What a search that found a period says of the star, on the standard `standard` (the epoch as
// the result has it), the depths in magnitudes where the curve gave magnitudes.
FoundEphemeris FoundEphemerisOf(const period::PeriodSearchResult& result, TimeStandard standard,
                                bool depthsInMagnitudes);

// Why a search of a curve spanning `span` days found no period: "no ephemeris found in the light
// curve: " and the reason.
std::string SearchProblemText(const period::PeriodSearchResult& result,
                              const period::PeriodSearchOptions& options, double span);

}  // namespace kelvara
