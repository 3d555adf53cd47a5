// Conversions between the time standards of observations (timescales/time_standard.h), on ERFA, the
// library of IAU SOFA routines that astropy also builds on:
//   UTC -> TAI -> TT (leap seconds, eraUtctai, eraTaitt), TT -> TDB (eraDtdb, geocentric),
//   the Earth's heliocentric and barycentric position (eraEpv00), and the light-travel term
//   r . n / c for the star's J2000 direction n: HJD_UTC = JD_UTC + r_helio . n / c,
//   BJD_TDB = JD_TDB + r_bary . n / c (Eastman, Siverd & Gaudi 2010, PASP 122, 935).
// The inverse conversions solve for the light-travel term by a Newton step from the converted
// time (the term changes by less than 1e-4 s per second; the step leaves below 3 microseconds).
//
// Neglected, as for the whole Earth taken at its centre: the observatory's offset from the
// geocentre (up to 21 ms in the light-travel term), the Shapiro delay (about 20 us), the
// star's proper motion and parallax (the direction is the J2000 one).
//
// This is the one unit that includes erfa.h.
#pragma once

#include <optional>
#include <string>

#include "timescales/time_standard.h"

namespace kelvara {

// A Julian date in two parts, whole + part, so that a day count of 2.46 million keeps
// microseconds: `whole` is typically an integer (2400000, 2457000), `part` the rest.
struct TwoPartDate {
  double whole = 0.0;
  double part = 0.0;
  double Full() const { return whole + part; }
};

// A direction on the sky, ICRS / J2000, in degrees.
struct SkyDirection {
  double raDegrees = 0.0;
  double decDegrees = 0.0;
};

enum class TimeConversionError {
  None,
  NeedsDirection,    // a heliocentric or barycentric correction without the star's direction
  BeforeLeapTable,   // a UTC date before 1960, where UTC is not defined
  OutsideEphemeris,  // outside 1900..2100, where eraEpv00's series is not valid
};

// The user's message for a failure (without the file or the row).
std::string TimeConversionErrorText(TimeConversionError error);

struct UtcCalendarTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Converts times of one star between the standards. The Earth's positions and the TT - TDB term
// are taken from ERFA every third (TT - TDB every twelfth) TDB day and interpolated (a polynomial
// of degree 5 through the positions and velocities of three nodes, a parabola through three values
// of TT - TDB: at most 2 (and 1) microseconds off
// in the light-travel term, from a comparison with eraEpv00 at every twentieth of the interval
// over 1990..2036), and TAI - UTC is looked up once per UTC day, so a long light curve costs a
// few ERFA calls per night, not per row. Not for use by two threads.
class TimeConverter {
 public:
  explicit TimeConverter(std::optional<SkyDirection> direction = std::nullopt);

  // `time` on `from` as the same instant on `to`. `error` is set on failure (the result is then
  // `time` unchanged). With `utc`, the instant's JD_UTC is stored there too (found on the way:
  // no second conversion), also where `from` and `to` are the same.
  TwoPartDate Convert(TwoPartDate time, TimeStandard from, TimeStandard to,
                      TimeConversionError& error, TwoPartDate* utc = nullptr);

  // The UTC calendar date and time (to the whole second, rounded) of a Julian date on UTC, as
  // UtcOfJulianDate gives it, with the day's calendar looked up once per day.
  std::optional<UtcCalendarTime> CalendarOf(TwoPartDate utc);

  // True once a UTC date beyond ERFA's leap-second table's horizon was met: such dates are
  // taken with the last known offset (TAI - UTC = 37 s since 2017), so a leap second announced
  // after that table would put them off by one second.
  bool metDubiousLeapSeconds() const { return dubiousLeapSeconds_; }

 private:
  // The Earth at one node day: its heliocentric and barycentric position and velocity along
  // the star's direction (au, au/d) and TDB - TT.
  struct DayNode {
    double day = -1.0;  // the TDB day of the node (a multiple of 3); -1 until filled
    double helioPosition = 0.0, helioVelocity = 0.0;
    double baryPosition = 0.0, baryVelocity = 0.0;
  };
  // TDB - TT at one node day of its own, coarser grid.
  struct TdbNode {
    double day = -1.0;
    double seconds = 0.0;
  };
  // The light-travel terms r . n / c (days) and TDB - TT (seconds) at a time.
  struct EarthTerms {
    double helioDays = 0.0;
    double baryDays = 0.0;
    double helioRate = 0.0;  // d(helioDays)/dt, days per day (at most 1e-4)
    double baryRate = 0.0;
    double tdbMinusTtSeconds = 0.0;
  };

  bool UtcToTt(TwoPartDate utc, TwoPartDate& tt, TimeConversionError& error);
  bool TdbToUtc(TwoPartDate tdb, const EarthTerms& terms, TwoPartDate& utc,
                TimeConversionError& error);
  // The Earth's terms at `t` (TT or TDB); TDB - TT only with `needTdb` (0 otherwise).
  bool EarthAt(TwoPartDate t, bool needTdb, EarthTerms& terms, TimeConversionError& error);
  // TDB - TT at `t`, from the TdbNode grid.
  double TdbMinusTtSeconds(TwoPartDate t);
  // The node of `day`, made if need be in a slot other than those of `keep` (indexes, -1 none).
  DayNode* Node(double day, const int (&keep)[3], TimeConversionError& error);

  // One UTC day (midnight to midnight): its calendar date and TAI - UTC, and whether that offset
  // holds for the whole day (no leap second at its end, no pre-1972 rate): then UTC and TAI
  // differ by it alone; other days go through ERFA's own conversions.
  struct UtcDay {
    double midnight = -1.0;  // the Julian date of its 0h UTC; -1 until filled
    int year = 0, month = 0, day = 0;
    double taiMinusUtcSeconds = 0.0;
    bool plain = false;
  };
  const UtcDay& DayOf(double utcJulianDate);

  std::optional<SkyDirection> direction_;
  double unit_[3] = {};  // the direction as a unit vector
  // The most recent days, replaced in turn: rows in time order reuse them for a whole day.
  static constexpr int NodeCount = 6;
  DayNode nodes_[NodeCount];
  int nextNode_ = 0;
  int lastNodes_[3] = {-1, -1, -1};  // the nodes EarthAt used last, by index; -1: none
  static constexpr int TdbNodeCount = 6;
  TdbNode tdbNodes_[TdbNodeCount];
  int nextTdbNode_ = 0;
  UtcDay days_[2];
  int nextDay_ = 0;
  bool dubiousLeapSeconds_ = false;
};

// Calendar helpers of UTC on ERFA's "quasi Julian date" (a day with a leap second has 86401 s).
// The Julian date of a UTC calendar date and time, or nothing for an impossible one.
std::optional<TwoPartDate> JulianDateOfUtc(int year, int month, int day, int hour, int minute,
                                           double second);

// The UTC calendar date and time (to the whole second, rounded) of a Julian date on UTC.
std::optional<UtcCalendarTime> UtcOfJulianDate(TwoPartDate utc);

}  // namespace kelvara
