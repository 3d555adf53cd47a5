/*
 * Converts time standards to text names and back, with the names spelled only in the switch.
 */
#include "core/time_standard.h"

namespace kelvara {

std::string_view TimeStandardName(TimeStandard standard) {
  switch (standard) {
    case TimeStandard::JdUtc:
      return "jd-utc";
    case TimeStandard::HjdUtc:
      return "hjd-utc";
    case TimeStandard::BjdTdb:
      return "bjd-tdb";
  }
  return {};
}

std::optional<TimeStandard> TimeStandardFromName(std::string_view name) {
  // A standard left out of this list would be named but never read back.
  for (TimeStandard standard : {TimeStandard::JdUtc, TimeStandard::HjdUtc, TimeStandard::BjdTdb}) {
    if (name == TimeStandardName(standard)) return standard;
  }
  return std::nullopt;
}

}  // namespace kelvara
