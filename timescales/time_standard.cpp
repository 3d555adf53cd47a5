/*
 * Ties each time standard to its fixed spelling in both directions. TimeStandardName's switch
 * holds the spellings, and the readers compare against what it returns, so a name is changed in
 * one place.
 */
#include "timescales/time_standard.h"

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
  for (TimeStandard standard : {TimeStandard::JdUtc, TimeStandard::HjdUtc, TimeStandard::BjdTdb}) {
    if (name == TimeStandardName(standard)) return standard;
  }
  return std::nullopt;
}

std::optional<ColumnTimeStandard> ColumnTimeStandardFromName(std::string_view name) {
  if (const std::optional<TimeStandard> standard = TimeStandardFromName(name)) {
    return ColumnTimeStandard{*standard, 0.0};
  }
  // A btjd value of 1000.5 thus stands for BJD_TDB 2458000.5, once the caller has added the
  // offset.
  if (name == "btjd") return ColumnTimeStandard{TimeStandard::BjdTdb, 2457000.0};
  if (name == "bkjd") return ColumnTimeStandard{TimeStandard::BjdTdb, 2454833.0};
  return std::nullopt;
}

}  // namespace kelvara
