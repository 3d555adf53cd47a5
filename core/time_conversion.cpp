#include "core/time_conversion.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

namespace kelvara {
namespace {

constexpr double SecondsPerDay = ERFA_DAYSEC;
// Passes of the inverse conversions: the light-travel term changes by at most v/c = 1e-4 per
// unit of time, so each pass shrinks the error by that factor (500 s -> 0.05 s -> 5 us -> 0.5 ns).
constexpr int InversePasses = 4;
// 1960 January 1, where UTC (and ERFA's table of TAI - UTC) begins; ERFA takes earlier dates as
// "dubious" with an offset of 0, which would be a silent error of up to 34 s.
constexpr double UtcBeginsJd = 2436934.5;

// The whole day and the day's fraction of a two-part date, with 0 <= fraction < 1.
void SplitDay(TwoPartDate t, double& day, double& fraction) {
  const double whole = std::floor(t.whole);
  const double rest = (t.whole - whole) + t.part;
  const double days = std::floor(rest);
  day = whole + days;
  fraction = rest - days;
}

// `t` with its whole part set back to `whole` (ERFA may move whole days between the parts), so
// that the caller's reduction (such as JD - 2400000) stays exact.
TwoPartDate WithWhole(TwoPartDate t, double whole) {
  return {whole, (t.whole - whole) + t.part};
}

bool NeedsDirection(TimeStandard standard) {
  return standard != TimeStandard::JdUtc;
}

}  // namespace

std::string TimeConversionErrorText(TimeConversionError error) {
  switch (error) {
    case TimeConversionError::None:
      return {};
    case TimeConversionError::NeedsDirection:
      return "a heliocentric or barycentric time needs the star's coordinates (RA and Dec)";
    case TimeConversionError::BeforeLeapTable:
      return "a date before 1960, where UTC is not defined";
    case TimeConversionError::OutsideEphemeris:
      return "a date outside the years 1900 to 2100 of the Earth's ephemeris";
  }
  return {};
}

TimeConverter::TimeConverter(std::optional<SkyDirection> direction) : direction_(direction) {
  if (direction_) {
    const double ra = direction_->raDegrees * ERFA_DD2R;
    const double dec = direction_->decDegrees * ERFA_DD2R;
    eraS2c(ra, dec, unit_);
  }
}

const TimeConverter::DayNode* TimeConverter::Node(double day, TimeConversionError& error) {
  for (const DayNode& node : nodes_) {
    if (node.day == day) return &node;
  }
  DayNode& node = nodes_[nextNode_];
  nextNode_ = (nextNode_ + 1) % NodeCount;
  // eraEpv00 takes TDB (TT is close enough for its series); status 1: outside 1900..2100.
  if (eraEpv00(day, 0.0, node.helio, node.bary) != 0) {
    node.day = -1.0;
    error = TimeConversionError::OutsideEphemeris;
    return nullptr;
  }
  // At the geocentre (u = v = 0) the diurnal terms vanish: TDB - TT depends on the date alone.
  node.ttMinusTdbSeconds = eraDtdb(day, 0.0, 0.0, 0.0, 0.0, 0.0);
  node.day = day;
  return &node;
}

bool TimeConverter::TdbMinusTt(TwoPartDate tdb, double& seconds, TimeConversionError& error) {
  double day = 0.0, s = 0.0;
  SplitDay(tdb, day, s);
  const DayNode* start = Node(day, error);
  if (start == nullptr) return false;
  const double atStart = start->ttMinusTdbSeconds;
  const DayNode* end = Node(day + 1.0, error);
  if (end == nullptr) return false;
  // A line between the days: the term's curvature (1.7 ms over a year) leaves < 0.1 us.
  seconds = atStart + s * (end->ttMinusTdbSeconds - atStart);
  return true;
}

bool TimeConverter::LightTravelDays(TwoPartDate tdb, bool heliocentric, double& days,
                                    TimeConversionError& error) {
  double day = 0.0, s = 0.0;
  SplitDay(tdb, day, s);
  const DayNode* a = Node(day, error);
  if (a == nullptr) return false;
  const DayNode copy = *a;  // the second look-up may reuse a's slot
  const DayNode* b = Node(day + 1.0, error);
  if (b == nullptr) return false;
  const auto& pv0 = heliocentric ? copy.helio : copy.bary;
  const auto& pv1 = heliocentric ? b->helio : b->bary;
  // Cubic Hermite interpolation over one day (h = 1) from positions (au) and velocities (au/d).
  const double s2 = s * s;
  const double s3 = s2 * s;
  const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
  const double h10 = s3 - 2.0 * s2 + s;
  const double h01 = -2.0 * s3 + 3.0 * s2;
  const double h11 = s3 - s2;
  double projection = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double position = h00 * pv0[0][k] + h10 * pv0[1][k] + h01 * pv1[0][k] + h11 * pv1[1][k];
    projection += position * unit_[k];
  }
  days = projection * ERFA_AULT / SecondsPerDay;
  return true;
}

bool TimeConverter::UtcToTdb(TwoPartDate utc, TwoPartDate& tdb, TimeConversionError& error) {
  double tai1 = 0.0, tai2 = 0.0, tt1 = 0.0, tt2 = 0.0;
  const int status = eraUtctai(utc.whole, utc.part, &tai1, &tai2);
  if (status < 0 || utc.Full() < UtcBeginsJd) {
    error = TimeConversionError::BeforeLeapTable;
    return false;
  }
  if (status == 1) dubiousLeapSeconds_ = true;
  eraTaitt(tai1, tai2, &tt1, &tt2);
  double seconds = 0.0;
  if (!TdbMinusTt({tt1, tt2}, seconds, error)) return false;
  tdb = {tt1, tt2 + seconds / SecondsPerDay};
  return true;
}

bool TimeConverter::TdbToUtc(TwoPartDate tdb, TwoPartDate& utc, TimeConversionError& error) {
  double seconds = 0.0;
  if (!TdbMinusTt(tdb, seconds, error)) return false;
  double tai1 = 0.0, tai2 = 0.0;
  eraTttai(tdb.whole, tdb.part - seconds / SecondsPerDay, &tai1, &tai2);
  const int status = eraTaiutc(tai1, tai2, &utc.whole, &utc.part);
  if (status < 0 || utc.Full() < UtcBeginsJd) {
    error = TimeConversionError::BeforeLeapTable;
    return false;
  }
  if (status == 1) dubiousLeapSeconds_ = true;
  return true;
}

TwoPartDate TimeConverter::Convert(TwoPartDate time, TimeStandard from, TimeStandard to,
                                   TimeConversionError& error) {
  error = TimeConversionError::None;
  if (from == to) return time;
  if ((NeedsDirection(from) || NeedsDirection(to)) && !direction_) {
    error = TimeConversionError::NeedsDirection;
    return time;
  }
  TwoPartDate utc = time;
  TwoPartDate tdb;
  double days = 0.0;
  switch (from) {
    case TimeStandard::JdUtc:
      break;
    case TimeStandard::HjdUtc:
      for (int pass = 0; pass < InversePasses; ++pass) {
        if (!UtcToTdb(utc, tdb, error) || !LightTravelDays(tdb, true, days, error)) return time;
        utc = {time.whole, time.part - days};
      }
      break;
    case TimeStandard::BjdTdb:
      tdb = time;
      for (int pass = 0; pass < InversePasses; ++pass) {
        if (!LightTravelDays(tdb, false, days, error)) return time;
        tdb = {time.whole, time.part - days};
      }
      if (!TdbToUtc(tdb, utc, error)) return time;
      break;
  }
  TwoPartDate result = utc;
  switch (to) {
    case TimeStandard::JdUtc:
      break;
    case TimeStandard::HjdUtc:
      if (!UtcToTdb(utc, tdb, error) || !LightTravelDays(tdb, true, days, error)) return time;
      result = {utc.whole, utc.part + days};
      break;
    case TimeStandard::BjdTdb:
      if (!UtcToTdb(utc, tdb, error) || !LightTravelDays(tdb, false, days, error)) return time;
      result = {tdb.whole, tdb.part + days};
      break;
  }
  return WithWhole(result, time.whole);
}

std::optional<TwoPartDate> JulianDateOfUtc(int year, int month, int day, int hour, int minute,
                                           double second) {
  TwoPartDate jd;
  const int status = eraDtf2d("UTC", year, month, day, hour, minute, second, &jd.whole, &jd.part);
  // 0 good, 1 a year beyond the leap-second table's horizon (still a date); negative an
  // impossible field, 2 and 3 a time past the end of its day.
  if (status < 0 || status > 1) return std::nullopt;
  return jd;
}

std::optional<UtcCalendarTime> UtcOfJulianDate(TwoPartDate utc) {
  UtcCalendarTime t;
  int hmsf[4] = {};
  if (eraD2dtf("UTC", 0, utc.whole, utc.part, &t.year, &t.month, &t.day, hmsf) < 0) {
    return std::nullopt;
  }
  t.hour = hmsf[0];
  t.minute = hmsf[1];
  t.second = hmsf[2];
  return t;
}

}  // namespace kelvara
