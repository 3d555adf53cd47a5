#include "timescales/time_conversion.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kelvara {
namespace {

constexpr double SecondsPerDay = ERFA_DAYSEC;
// The Earth's ephemeris is taken every NodeSpacing TDB days and interpolated between.
constexpr double NodeSpacing = 3.0;
// TT - TDB, smoother, every TdbNodeSpacing days.
constexpr double TdbNodeSpacing = 12.0;
// Before 1972 TAI - UTC changed continuously (the "rubber second"): those days go through ERFA.
constexpr int FirstPlainYear = 1972;
// 1960 January 1, where UTC (and ERFA's table of TAI - UTC) begins; ERFA takes earlier dates as
// "dubious" with an offset of 0, which would be a silent error of up to 34 s.
constexpr double UtcBeginsJd = 2436934.5;

// The node day nearest to a two-part date (a multiple of NodeSpacing) and the date's place
// from it in steps of NodeSpacing, -0.5 <= x < 0.5.
void NearestNode(TwoPartDate t, double& day, double& x) {
  const double whole = NodeSpacing * std::floor(t.whole / NodeSpacing);
  const double rest = ((t.whole - whole) + t.part) / NodeSpacing;
  const double steps = std::floor(rest + 0.5);
  day = whole + NodeSpacing * steps;
  x = rest - steps;
}

// A quantity and its rate at x (in steps of NodeSpacing) from its values p and rates d (per
// day) at the nodes x = -1, 0, 1: the polynomial of degree 5 that meets all six (a Hermite
// interpolation over three nodes; over 1990..2036 it keeps the Earth's position within 2e-6
// light-seconds of eraEpv00's at 3-day spacing).
struct ValueAndRate {
  double value = 0.0;
  double rate = 0.0;  // per day
};
ValueAndRate Quintic(const double (&p)[3], const double (&d)[3], double x) {
  const double h = NodeSpacing;
  const double d0 = d[1] * h;
  const double even = 0.5 * (p[2] + p[0]) - p[1];
  const double odd = 0.5 * (p[2] - p[0]) - d0;
  const double evenRate = 0.5 * (d[2] - d[0]) * h;
  const double oddRate = 0.5 * (d[2] + d[0]) * h - d0;
  const double c4 = 0.5 * (evenRate - 2.0 * even);
  const double c2 = even - c4;
  const double c5 = 0.5 * (oddRate - 3.0 * odd);
  const double c3 = odd - c5;
  ValueAndRate result;
  result.value = p[1] + x * (d0 + x * (c2 + x * (c3 + x * (c4 + x * c5))));
  result.rate = (d0 + x * (2.0 * c2 + x * (3.0 * c3 + x * (4.0 * c4 + x * 5.0 * c5)))) / h;
  return result;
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

TimeConverter::DayNode* TimeConverter::Node(double day, const int (&keep)[3],
                                            TimeConversionError& error) {
  for (DayNode& node : nodes_) {
    if (node.day == day) return &node;
  }
  const auto kept = [&keep](int slot) {
    return slot == keep[0] || slot == keep[1] || slot == keep[2];
  };
  while (kept(nextNode_)) nextNode_ = (nextNode_ + 1) % NodeCount;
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
  node.day = day;
  return &node;
}

bool TimeConverter::EarthAt(TwoPartDate t, bool needTdb, EarthTerms& terms,
                            TimeConversionError& error) {
  double day = 0.0, x = 0.0;
  NearestNode(t, day, x);
  // Rows in time order stay about the same node for a while.
  if (lastNodes_[1] < 0 || nodes_[lastNodes_[1]].day != day ||
      nodes_[lastNodes_[0]].day != day - NodeSpacing ||
      nodes_[lastNodes_[2]].day != day + NodeSpacing) {
    int found[3] = {-1, -1, -1};
    for (int k = 0; k < 3; ++k) {
      DayNode* node = Node(day + (k - 1) * NodeSpacing, found, error);
      if (node == nullptr) {
        lastNodes_[1] = -1;
        return false;
      }
      found[k] = static_cast<int>(node - nodes_);
    }
    std::copy(std::begin(found), std::end(found), std::begin(lastNodes_));
  }
  DayNode* const node[3] = {&nodes_[lastNodes_[0]], &nodes_[lastNodes_[1]], &nodes_[lastNodes_[2]]};
  const ValueAndRate helio =
      Quintic({node[0]->helioPosition, node[1]->helioPosition, node[2]->helioPosition},
              {node[0]->helioVelocity, node[1]->helioVelocity, node[2]->helioVelocity}, x);
  const ValueAndRate bary =
      Quintic({node[0]->baryPosition, node[1]->baryPosition, node[2]->baryPosition},
              {node[0]->baryVelocity, node[1]->baryVelocity, node[2]->baryVelocity}, x);
  // Light-travel terms (days) and their rates (days per day).
  terms.helioDays = helio.value * ERFA_AULT / SecondsPerDay;
  terms.baryDays = bary.value * ERFA_AULT / SecondsPerDay;
  terms.helioRate = helio.rate * ERFA_AULT / SecondsPerDay;
  terms.baryRate = bary.rate * ERFA_AULT / SecondsPerDay;
  terms.tdbMinusTtSeconds = 0.0;
  if (!needTdb) return true;
  terms.tdbMinusTtSeconds = TdbMinusTtSeconds(t);
  return true;
}

double TimeConverter::TdbMinusTtSeconds(TwoPartDate t) {
  const double whole = TdbNodeSpacing * std::floor(t.whole / TdbNodeSpacing);
  const double rest = ((t.whole - whole) + t.part) / TdbNodeSpacing;
  const double steps = std::floor(rest + 0.5);
  const double day = whole + TdbNodeSpacing * steps;
  const double x = rest - steps;
  double value[3];
  for (int k = 0; k < 3; ++k) {
    const double nodeDay = day + (k - 1) * TdbNodeSpacing;
    const TdbNode* found = nullptr;
    for (const TdbNode& node : tdbNodes_) {
      if (node.day == nodeDay) found = &node;
    }
    if (found == nullptr) {
      TdbNode& node = tdbNodes_[nextTdbNode_];
      nextTdbNode_ = (nextTdbNode_ + 1) % TdbNodeCount;
      // At the geocentre (u = v = 0) the diurnal terms vanish: TDB - TT depends on the date.
      node = {nodeDay, eraDtdb(nodeDay, 0.0, 0.0, 0.0, 0.0, 0.0)};
      found = &node;
    }
    value[k] = found->seconds;
  }
  // The parabola through the three nodes: the term's third derivative (an annual 1.7 ms) leaves
  // at most 1 microsecond at 12-day spacing.
  return value[1] +
         x * (0.5 * (value[2] - value[0]) + x * (0.5 * (value[2] + value[0]) - value[1]));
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

bool TimeConverter::UtcToTt(TwoPartDate utc, TwoPartDate& tt, TimeConversionError& error) {
  double tai1 = 0.0, tai2 = 0.0;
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
  eraTaitt(tai1, tai2, &tt.whole, &tt.part);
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
                                   TimeConversionError& error, TwoPartDate* utcOut) {
  error = TimeConversionError::None;
  if (utcOut != nullptr) *utcOut = time;
  if (from == to && (utcOut == nullptr || from == TimeStandard::JdUtc)) return time;
  if ((NeedsDirection(from) || NeedsDirection(to)) && !direction_) {
    error = TimeConversionError::NeedsDirection;
    return time;
  }
  const bool needTdb = from == TimeStandard::BjdTdb || to == TimeStandard::BjdTdb;
  // The Earth's terms (light-travel terms, their rates, TDB - TT), where the inverse has taken
  // them, and the TT at which it did. The Earth's arguments are TT: TDB is 1.7 ms from it, which
  // moves the terms by less than 1 ns.
  EarthTerms terms;
  TwoPartDate termsAt;
  bool haveTerms = false;
  TwoPartDate utc = time;
  switch (from) {
    case TimeStandard::JdUtc:
      break;
    // The inverse: u + L(u) = T solved for u by one Newton step from u = T,
    // u = T - L(T) / (1 + L'(T)). Its error is L'' L^2 / 2 (Earth's acceleration / c times
    // (500 s)^2 / 2), below 3 microseconds.
    case TimeStandard::HjdUtc:
      if (!UtcToTt(time, termsAt, error) || !EarthAt(termsAt, needTdb, terms, error)) return time;
      utc = {time.whole, time.part - terms.helioDays / (1.0 + terms.helioRate)};
      haveTerms = true;
      break;
    case TimeStandard::BjdTdb: {
      termsAt = time;
      if (!EarthAt(termsAt, true, terms, error)) return time;
      const TwoPartDate tdb = {time.whole, time.part - terms.baryDays / (1.0 + terms.baryRate)};
      // TDB - TT taken at T rather than at u: 500 s apart it differs by less than 1 ns.
      if (!TdbToUtc(tdb, terms, utc, error)) return time;
      haveTerms = true;
      break;
    }
  }
  if (utcOut != nullptr) *utcOut = WithWhole(utc, time.whole);
  if (from == to || to == TimeStandard::JdUtc)
    return WithWhole(from == to ? time : utc, time.whole);

  TwoPartDate tt;
  if (!UtcToTt(utc, tt, error)) return time;
  if (haveTerms) {
    // The inverse's terms carried to this instant (at most 500 s away) along their rates: the
    // curvature leaves less than 3 microseconds.
    const double shift = (tt.whole - termsAt.whole) + (tt.part - termsAt.part);
    terms.helioDays += terms.helioRate * shift;
    terms.baryDays += terms.baryRate * shift;
  } else if (!EarthAt(tt, needTdb, terms, error)) {
    return time;
  }
  TwoPartDate result;
  if (to == TimeStandard::HjdUtc) {
    result = {utc.whole, utc.part + terms.helioDays};
  } else {
    result = {tt.whole, tt.part + terms.tdbMinusTtSeconds / SecondsPerDay + terms.baryDays};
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
