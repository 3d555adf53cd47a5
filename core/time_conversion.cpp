#include "core/time_conversion.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

namespace kelvara {
namespace {

constexpr double SecondsPerDay = ERFA_DAYSEC;
// The Earth's ephemeris is taken every NodeSpacing TDB days and interpolated between.
constexpr double NodeSpacing = 2.0;
// Before 1972 TAI - UTC changed continuously (the "rubber second"): those days go through ERFA.
constexpr int FirstPlainYear = 1972;
// 1960 January 1, where UTC (and ERFA's table of TAI - UTC) begins; ERFA takes earlier dates as
// "dubious" with an offset of 0, which would be a silent error of up to 34 s.
constexpr double UtcBeginsJd = 2436934.5;

// The node day at or before a two-part date (a multiple of NodeSpacing) and the date's place
// between it and the next, 0 <= fraction < 1.
void SplitDay(TwoPartDate t, double& day, double& fraction) {
  const double whole = NodeSpacing * std::floor(t.whole / NodeSpacing);
  const double rest = ((t.whole - whole) + t.part) / NodeSpacing;
  const double steps = std::floor(rest);
  day = whole + NodeSpacing * steps;
  fraction = rest - steps;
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

TimeConverter::DayNode* TimeConverter::Node(double day, const DayNode* keep,
                                            TimeConversionError& error) {
  for (DayNode& node : nodes_) {
    if (node.day == day) return &node;
  }
  if (&nodes_[nextNode_] == keep) nextNode_ = (nextNode_ + 1) % NodeCount;
  DayNode& node = nodes_[nextNode_];
  nextNode_ = (nextNode_ + 1) % NodeCount;
  double helio[2][3], bary[2][3];
  // eraEpv00 takes TDB (TT is close enough for its series); status 1: outside 1900..2100.
  if (eraEpv00(day, 0.0, helio, bary) != 0) {
    node.day = -1.0;
    error = TimeConversionError::OutsideEphemeris;
    return nullptr;
  }
  // Only the components along the star's direction are needed: r . n and v . n.
  node.helioPosition = eraPdp(helio[0], unit_);
  node.helioVelocity = eraPdp(helio[1], unit_);
  node.baryPosition = eraPdp(bary[0], unit_);
  node.baryVelocity = eraPdp(bary[1], unit_);
  node.haveTdbMinusTt = false;  // made when a barycentric time first needs it
  node.day = day;
  return &node;
}

bool TimeConverter::EarthAt(TwoPartDate t, bool needTdb, EarthTerms& terms,
                            TimeConversionError& error) {
  double day = 0.0, s = 0.0;
  SplitDay(t, day, s);
  // Rows in time order stay between the same two nodes for a while.
  if (lastPair_[0] < 0 || nodes_[lastPair_[0]].day != day ||
      nodes_[lastPair_[1]].day != day + NodeSpacing) {
    lastPair_[0] = -1;
    DayNode* a = Node(day, nullptr, error);
    if (a == nullptr) return false;
    DayNode* b = Node(day + NodeSpacing, a, error);
    if (b == nullptr) return false;
    lastPair_[0] = static_cast<int>(a - nodes_);
    lastPair_[1] = static_cast<int>(b - nodes_);
  }
  DayNode* const a = &nodes_[lastPair_[0]];
  DayNode* const b = &nodes_[lastPair_[1]];
  // Cubic Hermite interpolation over h = NodeSpacing days from the positions (au) and
  // velocities (au/d) at both ends.
  const double s2 = s * s;
  const double s3 = s2 * s;
  const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
  const double h10 = (s3 - 2.0 * s2 + s) * NodeSpacing;
  const double h01 = -2.0 * s3 + 3.0 * s2;
  const double h11 = (s3 - s2) * NodeSpacing;
  const double helio = h00 * a->helioPosition + h10 * a->helioVelocity + h01 * b->helioPosition +
                       h11 * b->helioVelocity;
  const double bary =
      h00 * a->baryPosition + h10 * a->baryVelocity + h01 * b->baryPosition + h11 * b->baryVelocity;
  terms.helioDays = helio * ERFA_AULT / SecondsPerDay;
  terms.baryDays = bary * ERFA_AULT / SecondsPerDay;
  // The terms' rates (days per day): the derivative of the cubic, over h.
  const double d00 = (6.0 * s2 - 6.0 * s) / NodeSpacing;
  const double d10 = 3.0 * s2 - 4.0 * s + 1.0;
  const double d01 = -d00;
  const double d11 = 3.0 * s2 - 2.0 * s;
  terms.helioRate = (d00 * a->helioPosition + d10 * a->helioVelocity + d01 * b->helioPosition +
                     d11 * b->helioVelocity) *
                    ERFA_AULT / SecondsPerDay;
  terms.baryRate = (d00 * a->baryPosition + d10 * a->baryVelocity + d01 * b->baryPosition +
                    d11 * b->baryVelocity) *
                   ERFA_AULT / SecondsPerDay;
  terms.tdbMinusTtSeconds = 0.0;
  if (!needTdb) return true;
  for (DayNode* node : {a, b}) {
    // At the geocentre (u = v = 0) the diurnal terms vanish: TDB - TT depends on the date alone.
    if (!node->haveTdbMinusTt)
      node->tdbMinusTtSeconds = eraDtdb(node->day, 0.0, 0.0, 0.0, 0.0, 0.0);
    node->haveTdbMinusTt = true;
  }
  // A line between the nodes: the term's curvature (1.7 ms over a year) leaves < 1 us.
  terms.tdbMinusTtSeconds =
      a->tdbMinusTtSeconds + s * (b->tdbMinusTtSeconds - a->tdbMinusTtSeconds);
  return true;
}

const TimeConverter::UtcDay& TimeConverter::DayOf(double utcJulianDate) {
  const double midnight = std::floor(utcJulianDate - 0.5) + 0.5;
  if (days_[1 - nextDay_].midnight == midnight) return days_[1 - nextDay_];  // the latest
  for (const UtcDay& day : days_) {
    if (day.midnight == midnight) return day;
  }
  UtcDay& day = days_[nextDay_];
  nextDay_ = 1 - nextDay_;
  day = UtcDay{};
  day.midnight = midnight;
  double fraction = 0.0, atStart = 0.0, atEnd = 0.0;
  int y = 0, m = 0, d = 0;
  if (eraJd2cal(midnight, 0.0, &day.year, &day.month, &day.day, &fraction) != 0 ||
      eraJd2cal(midnight + 1.0, 0.0, &y, &m, &d, &fraction) != 0) {
    return day;  // not plain: ERFA's own conversions report the failure
  }
  const int startStatus = eraDat(day.year, day.month, day.day, 0.0, &atStart);
  const int endStatus = eraDat(y, m, d, 0.0, &atEnd);
  day.taiMinusUtcSeconds = atStart;
  day.plain = day.year >= FirstPlainYear && startStatus >= 0 && endStatus >= 0 && atStart == atEnd;
  if (day.plain && (startStatus == 1 || endStatus == 1)) dubiousLeapSeconds_ = true;
  return day;
}

bool TimeConverter::UtcToTdb(TwoPartDate utc, bool needTdb, TwoPartDate& tdb, EarthTerms& terms,
                             TimeConversionError& error) {
  double tai1 = 0.0, tai2 = 0.0, tt1 = 0.0, tt2 = 0.0;
  const UtcDay& day = DayOf(utc.Full());
  if (day.plain) {
    tai1 = utc.whole;
    tai2 = utc.part + day.taiMinusUtcSeconds / SecondsPerDay;
  } else {
    const int status = eraUtctai(utc.whole, utc.part, &tai1, &tai2);
    if (status < 0 || utc.Full() < UtcBeginsJd) {
      error = TimeConversionError::BeforeLeapTable;
      return false;
    }
    if (status == 1) dubiousLeapSeconds_ = true;
  }
  eraTaitt(tai1, tai2, &tt1, &tt2);
  // The Earth's terms at TT rather than TDB: 1.7 ms later moves them by less than 1 ns.
  if (!EarthAt({tt1, tt2}, needTdb, terms, error)) return false;
  tdb = {tt1, tt2 + terms.tdbMinusTtSeconds / SecondsPerDay};
  return true;
}

bool TimeConverter::TdbToUtc(TwoPartDate tdb, const EarthTerms& terms, TwoPartDate& utc,
                             TimeConversionError& error) {
  double tai1 = 0.0, tai2 = 0.0;
  eraTttai(tdb.whole, tdb.part - terms.tdbMinusTtSeconds / SecondsPerDay, &tai1, &tai2);
  // The UTC day of the result, found with the offset of the last day looked up; where that day
  // is plain and the result lies in it, the offset alone converts.
  const double guess =
      days_[1 - nextDay_].midnight > 0.0 ? days_[1 - nextDay_].taiMinusUtcSeconds : 37.0;
  const UtcDay& day = DayOf((tai1 + tai2) - guess / SecondsPerDay);
  if (day.plain) {
    utc = {tai1, tai2 - day.taiMinusUtcSeconds / SecondsPerDay};
    const double full = utc.Full();
    if (full >= day.midnight && full < day.midnight + 1.0) return true;
  }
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
  EarthTerms terms;
  switch (from) {
    case TimeStandard::JdUtc:
      break;
    // The inverse: u + L(u) = T solved for u by one Newton step from u = T,
    // u = T - L(T) / (1 + L'(T)). Its error is L'' L^2 / 2 (Earth's acceleration / c times
    // (500 s)^2 / 2), below 3 microseconds.
    case TimeStandard::HjdUtc:
      if (!UtcToTdb(time, false, tdb, terms, error)) return time;
      utc = {time.whole, time.part - terms.helioDays / (1.0 + terms.helioRate)};
      break;
    case TimeStandard::BjdTdb:
      if (!EarthAt(time, true, terms, error)) return time;
      tdb = {time.whole, time.part - terms.baryDays / (1.0 + terms.baryRate)};
      // TDB - TT taken at T rather than at u: 500 s apart it differs by less than 1 ns.
      if (!TdbToUtc(tdb, terms, utc, error)) return time;
      break;
  }
  TwoPartDate result = utc;
  switch (to) {
    case TimeStandard::JdUtc:
      break;
    case TimeStandard::HjdUtc:
      if (!UtcToTdb(utc, false, tdb, terms, error)) return time;
      result = {utc.whole, utc.part + terms.helioDays};
      break;
    case TimeStandard::BjdTdb:
      if (!UtcToTdb(utc, true, tdb, terms, error)) return time;
      result = {tdb.whole, tdb.part + terms.baryDays};
      break;
  }
  return WithWhole(result, time.whole);
}

std::optional<UtcCalendarTime> TimeConverter::CalendarOf(TwoPartDate utc) {
  const UtcDay& day = DayOf(utc.Full());
  if (day.plain) {
    const double seconds = std::nearbyint(((utc.whole - day.midnight) + utc.part) * SecondsPerDay);
    if (seconds >= 0.0 && seconds < SecondsPerDay) {
      const int s = static_cast<int>(seconds);
      return UtcCalendarTime{day.year, day.month, day.day, s / 3600, s / 60 % 60, s % 60};
    }
  }
  return UtcOfJulianDate(utc);  // a leap-second day, or a time rounding to the next day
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
