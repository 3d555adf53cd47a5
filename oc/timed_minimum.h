// A time of minimum as the O - C analysis takes it: one of this run's (a method's time of an
// event) or one of a list of earlier minima (io/minima_list.h).
#pragma once

#include <optional>
#include <string>

#include "oc/oc_analysis.h"
#include "timescales/time_standard.h"

namespace kelvara {

// One time of minimum, of this run or of a list.
struct TimedMinimum {
  double time = 0.0;            // reduced Julian date (less 2400000) on `standard`
  std::optional<double> error;  // days
  MinimumType type = MinimumType::Primary;
  TimeStandard standard = TimeStandard::HjdUtc;
  std::string method;  // kwee, fourier, si for this run's minima; a list's own, or empty
  std::string source;
  bool fromRun = false;  // timed in this run (false: from a list)
  int line = 0;          // the list file's line it came from (0 for this run's)
};

}  // namespace kelvara
