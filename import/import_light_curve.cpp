#include "import/import_light_curve.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <utility>

#include "format/decimal_text.h"
#include "import/light_curve_formats.h"
#include "import/stitch_light_curves.h"
#include "import/text_table.h"
#include "oc/oc_analysis.h"

namespace kelvara {
namespace {

// Column I holds Julian dates less this ("with the leading 24 removed").
constexpr double ReducedDayOffset = 2400000.0;

// Column J holds a 16-bit cycle number: E itself within -32768..32767, else E reduced modulo
// 65536 into that range.
std::int16_t CycleCell(double cycle) {
  // The floor counts how many whole turns of 65536 lie between E and the range, also for negative
  // E: 32768 gives 1 turn and becomes -32768, while -32769 gives -1 turn and becomes 32767. The
  // cast then cannot overflow.
  const double reduced = cycle - 65536.0 * std::floor((cycle + 32768.0) / 65536.0);
  return static_cast<std::int16_t>(reduced);
}

// `value` (0..9999) in `digits` digits with leading zeros.
void AppendDigits(int value, int digits, std::string& out) {
  // Filled from the last digit backwards, so 807 in 4 digits becomes "0807". The buffer limits
  // `digits` to 4.
  char text[4];
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(text, static_cast<std::size_t>(digits));
}

// "0808" and "2026-08-08 20:43:16" of a UTC date.
void AppendMonthDay(const UtcCalendarTime& t, std::string& out) {
  AppendDigits(t.month, 2, out);
  AppendDigits(t.day, 2, out);
}
// Writes 19 characters, the DateTimeSize that MakeObservations reserves per row; a longer layout
// needs that constant raised too.
void AppendDateTime(const UtcCalendarTime& t, std::string& out) {
  AppendDigits(t.year, 4, out);
  out += '-';
  AppendDigits(t.month, 2, out);
  out += '-';
  AppendDigits(t.day, 2, out);
  out += ' ';
  AppendDigits(t.hour, 2, out);
  out += ':';
  AppendDigits(t.minute, 2, out);
  out += ':';
  AppendDigits(t.second, 2, out);
}

bool Fail(const MessageSink& report, const std::filesystem::path& path, int line,
          const std::string& what) {
  return ReportReadFailure(report, path, line > 0 ? LineWhere(line) : "", line, what);
}

// Where a row came from, for messages: a line of a text file, a row of a FITS table.
std::string RowWhere(LightCurveFormat format, int line) {
  return (format == LightCurveFormat::Fits ? "row " : "line ") + std::to_string(line);
}

}  // namespace

bool InTimeRange(const ImportSettings& settings, double written, double offset) {
  const auto onScaleOf = [&](double bound) {
    return bound >= ReducedJulianDateLimit ? offset + written : written;
  };
  return !(settings.from && onScaleOf(*settings.from) < *settings.from) &&
         !(settings.to && onScaleOf(*settings.to) > *settings.to);
}

namespace {

// The sector and exposure of every point, where the reader did not know them.
void CompletePointColumns(const ReadChoices& choices, LightCurve& curve) {
  const std::size_t n = curve.time.size();
  if (curve.sector.size() != n) curve.sector.assign(n, 1);
  if (choices.exposure) {
    curve.exposure.assign(n, *choices.exposure);
  } else if (curve.exposure.size() != n) {
    curve.exposure.assign(n, 0.0);
  }
}

}  // namespace

std::optional<LightCurve> ReadLightCurve(const std::filesystem::path& path, LightCurveFormat format,
                                         const ReadChoices& choices, const MessageSink& report) {
  std::optional<LightCurve> curve = FormatEntry(format).read(path, choices, report);
  if (curve) CompletePointColumns(choices, *curve);
  return curve;
}

namespace {

// The ephemeris the phases come from: without one there are no phases. False after saying what
// is wrong with it.
bool CheckEphemeris(const ImportSettings& settings, const std::filesystem::path& path,
                    const MessageSink& report) {
  if (!settings.ephemeris) return Fail(report, path, 0, "no ephemeris: give the epoch and period");
  const Ephemeris& ephemeris = *settings.ephemeris;
  if (!(std::isfinite(ephemeris.period) && ephemeris.period > 0.0)) {
    return Fail(report, path, 0, "the period must be more than 0 days");
  }
  if (!std::isfinite(ephemeris.epoch)) {
    return Fail(report, path, 0, "the epoch must be a Julian date (such as 2458739.92912)");
  }
  return true;
}

// The time column's standard: the user's, else the one the file states; nothing after saying
// that it is not known.
std::optional<ColumnTimeStandard> TimeColumnStandard(const LightCurve& curve,
                                                     const ImportSettings& settings,
                                                     const std::filesystem::path& path,
                                                     const MessageSink& report) {
  std::optional<ColumnTimeStandard> standard = settings.timeStandard;
  if (!standard) standard = curve.timeStandard;
  if (!standard) {
    Fail(report, path, 0, UnknownStandardText(curve));
  }
  return standard;
}

// The rows of the curve that become observations, in time order, and how many were left out.
struct KeptRows {
  std::vector<int> order;  // indexes into the curve
  int outside = 0;         // outside the time range
  int notPositive = 0;     // a flux of 0 or less
};

// The rows within the time range (on the file's own standard, `whole` days added to the
// column) with a usable flux, sorted by time (stably: equal times keep the file's order).
KeptRows RowsToKeep(const LightCurve& curve, const ImportSettings& settings, double whole) {
  KeptRows kept;
  kept.order.reserve(curve.time.size());
  for (int i = 0; i < curve.size(); ++i) {
    if (!InTimeRange(settings, curve.time[static_cast<std::size_t>(i)], whole)) {
      ++kept.outside;
      continue;
    }
    if (curve.brightnessIsFlux && !(curve.brightness[static_cast<std::size_t>(i)] > 0.0)) {
      ++kept.notPositive;
      continue;
    }
    kept.order.push_back(i);
  }
  const auto earlier = [&curve](int a, int b) {
    return curve.time[static_cast<std::size_t>(a)] < curve.time[static_cast<std::size_t>(b)];
  };
  if (!std::is_sorted(kept.order.begin(), kept.order.end(), earlier)) {
    std::stable_sort(kept.order.begin(), kept.order.end(), earlier);
  }
  return kept;
}

// A refusal of a curve with no row left to import.
bool CheckSomeRowKept(const LightCurve& curve, const KeptRows& kept,
                      const std::filesystem::path& path, const MessageSink& report) {
  const std::size_t n = kept.order.size();
  if (n == 0 && curve.size() > 0 && kept.outside > 0) {
    // What the range was held against: the times as the file writes them.
    const auto [first, last] = std::minmax_element(curve.time.begin(), curve.time.end());
    return Fail(report, path, 0,
                "no observations left in the time range (the file's times run from " +
                    ShortestNumberText(*first) + " to " + ShortestNumberText(*last) +
                    " as it writes them; a bound of 1000000 or more is a full Julian date)");
  }
  if (n == 0) {
    return Fail(report, path, 0,
                curve.size() == 0 ? "the file holds no observations"
                                  : "no observations left in the time range");
  }
  return true;
}

// The notes on the rows left out, and a refusal of none left or of more than the table holds.
bool CheckKeptRows(const LightCurve& curve, const KeptRows& kept, int rowLimit,
                   const std::filesystem::path& path, std::vector<std::string>& notes,
                   const MessageSink& report) {
  if (kept.outside > 0) {
    notes.push_back(std::to_string(kept.outside) + " rows outside the time range left out");
  }
  if (kept.notPositive > 0) {
    notes.push_back(std::to_string(kept.notPositive) + " rows with a flux of 0 or less left out");
  }
  if (!CheckSomeRowKept(curve, kept, path, report)) return false;
  const std::size_t n = kept.order.size();
  if (n > static_cast<std::size_t>(rowLimit)) {
    return Fail(report, path, 0,
                std::to_string(n) + " rows are more than the observation table's limit of " +
                    std::to_string(rowLimit) + " rows: import a time range of them (From and To)");
  }
  return true;
}

// How the times go from the file's standard to the table's.
struct Conversion {
  std::optional<SkyDirection> direction;  // the user's, else the file's
  TimeStandard from = TimeStandard::JdUtc;
  TimeStandard to = TimeStandard::HjdUtc;
  // No coordinates: the UTC dates of columns C to E are taken from the heliocentric or
  // barycentric times themselves (at most 8.5 minutes off).
  bool utcApproximate = false;
};

// The conversion the import makes; nothing after saying that it needs the star's coordinates.
std::optional<Conversion> ChooseConversion(const LightCurve& curve, const ImportSettings& settings,
                                           TimeStandard from, const std::filesystem::path& path,
                                           std::vector<std::string>& notes,
                                           const MessageSink& report) {
  Conversion conversion;
  conversion.direction = settings.direction ? settings.direction : curve.direction;
  conversion.from = from;
  conversion.to = settings.outputStandard;
  if (conversion.from != conversion.to && !conversion.direction) {
    Fail(report, path, 0,
         "converting " + std::string(TimeStandardName(conversion.from)) + " times to " +
             std::string(TimeStandardName(conversion.to)) +
             " needs the star's coordinates: give its RA and Dec");
    return std::nullopt;
  }
  conversion.utcApproximate = conversion.from != TimeStandard::JdUtc && !conversion.direction;
  if (conversion.utcApproximate) {
    notes.push_back("no coordinates: the dates of columns C to E are taken from the " +
                    std::string(TimeStandardName(conversion.from)) +
                    " times (within 9 minutes of UTC)");
  }
  return conversion;
}

// The median flux of the kept rows, which magnitudes are counted from (1 for magnitudes).
double MedianFluxOf(const LightCurve& curve, const KeptRows& kept) {
  if (!curve.brightnessIsFlux) return 1.0;
  std::vector<double> fluxes;
  fluxes.reserve(kept.order.size());
  for (int i : kept.order) fluxes.push_back(curve.brightness[static_cast<std::size_t>(i)]);
  return Median(std::move(fluxes));
}

// One row's time on the table's standard, reduced (column I), and the UTC date and time of its
// columns C to E.
struct RowTime {
  double reduced = 0.0;
  double julianDate = 0.0;  // JD_UTC less 2400000
  UtcCalendarTime calendar;
};

// A row's time that cannot be converted, said naming its line or row of its own file.
void ReportConversionFailure(const Conversion& conversion, TimeConversionError error,
                             LightCurveFormat format, int line, const std::filesystem::path& file,
                             const MessageSink& report) {
  ReportReadFailure(report, file, RowWhere(format, line), line,
                    "cannot convert " + std::string(TimeStandardName(conversion.from)) + " to " +
                        std::string(TimeStandardName(conversion.to)) + ": " +
                        TimeConversionErrorText(error));
}

// Curve row i's time converted; nothing after reporting why it cannot be.
std::optional<RowTime> ConvertRowTime(const LightCurve& curve, std::size_t i, double whole,
                                      const Conversion& conversion, TimeConverter& converter,
                                      const ImportSettings& settings,
                                      const std::filesystem::path& path,
                                      const MessageSink& report) {
  const TwoPartDate time{whole, curve.time[i]};
  TimeConversionError error = TimeConversionError::None;
  TwoPartDate utc = time;
  const TwoPartDate converted = converter.Convert(time, conversion.from, conversion.to, error,
                                                  conversion.utcApproximate ? nullptr : &utc);
  const int line = curve.line[i];
  const std::filesystem::path& file = FileOfPoint(curve, i, path);
  if (error != TimeConversionError::None) {
    ReportConversionFailure(conversion, error, settings.format, line, file, report);
    return std::nullopt;
  }
  const std::optional<UtcCalendarTime> calendar = converter.CalendarOf(utc);
  if (!calendar) {
    ReportReadFailure(report, file, RowWhere(settings.format, line), line,
                      "the time is not a date Kelvara can convert");
    return std::nullopt;
  }
  RowTime row;
  row.reduced = (converted.whole - ReducedDayOffset) + converted.part;
  row.julianDate = (utc.whole - ReducedDayOffset) + utc.part;
  row.calendar = *calendar;
  return row;
}

// The number columns of row r: the dates, the magnitude (from the flux where the curve has
// fluxes), the cycle number and the phase against the ephemeris (epoch on the reduced scale),
// the sector and the exposure. The columns that hold 0 for every row of an import (F and G but
// for AAVSO's, M to P, and the exposure where none is known) are left unwritten: they read 0
// and cost nothing.
void FillNumbers(const LightCurve& curve, std::size_t i, const RowTime& time, double medianFlux,
                 double reducedEpoch, double period, NewObservations& rows, int r) {
  const double value = curve.brightness[i];
  const double magnitude = curve.brightnessIsFlux ? -2.5 * std::log10(value / medianFlux) : value;
  const double cycles = (time.reduced - reducedEpoch) / period;
  const double cycle = std::floor(cycles);
  rows.julianDate[r] = time.julianDate;
  if (!curve.compMag.empty()) rows.compMag[r] = curve.compMag[i];
  if (!curve.checkMag.empty()) rows.checkMag[r] = curve.checkMag[i];
  rows.varMag[r] = magnitude;
  rows.hjd[r] = time.reduced;
  rows.orbit[r] = CycleCell(cycle);
  rows.phase[r] = cycles - cycle;
  rows.vMinusC[r] = magnitude;
  rows.sector[r] = curve.sector.empty() ? 1 : curve.sector[i];
  if (!curve.exposure.empty() && curve.exposure[i] != 0.0) rows.exposure[r] = curve.exposure[i];
}

// The texts of columns A to D, made in runs of rows (core/text_column.h): the night's number
// and month-day once a night, the observer once, each row's date and time.
class RowTexts {
 public:
  RowTexts(NewObservations& rows, const std::string& observer, int rowCount) : runs_(rows.runs) {
    rows.textRuns = true;
    runs_ = {};
    runs_[1].Begin(1, observer);
    constexpr std::size_t DateTimeSize = 19;  // YYYY-MM-DD hh:mm:ss
    const std::size_t n = static_cast<std::size_t>(rowCount);
    runs_[3].Reserve(n, n * DateTimeSize);
  }
  void BeginNight(int r, int night, const UtcCalendarTime& calendar) {
    text_ = std::to_string(night);
    runs_[0].Begin(r, text_);
    text_.clear();
    AppendMonthDay(calendar, text_);
    runs_[2].Begin(r, text_);
  }
  void AddRow(int r, const UtcCalendarTime& calendar) {
    text_.clear();
    AppendDateTime(calendar, text_);
    runs_[3].Begin(r, text_);
  }
  void End(int rowCount) {
    for (TextRuns& column : runs_) column.rows = rowCount;
  }

 private:
  std::array<TextRuns, TextColumnCount>& runs_;
  std::string text_;
};

// The notes that the whole import leads to: dates beyond the table of leap seconds, and how the
// magnitudes were made from the fluxes.
void AddClosingNotes(const LightCurve& curve, const TimeConverter& converter, double medianFlux,
                     std::vector<std::string>& notes) {
  if (converter.metDubiousLeapSeconds()) {
    notes.push_back(
        "some dates lie beyond ERFA's table of leap seconds: they are taken with TAI - UTC = 37 s");
  }
  if (curve.brightnessIsFlux) {
    char text[96];
    std::snprintf(text, sizeof text, "magnitudes from %s: -2.5 log10(flux / %.8g)",
                  curve.brightnessColumnName.c_str(), medianFlux);
    notes.emplace_back(text);
  }
}

}  // namespace

std::optional<SearchedCurve> ConvertCurve(const LightCurve& curve, const ImportSettings& settings,
                                          const std::filesystem::path& path,
                                          const MessageSink& report) {
  const std::optional<ColumnTimeStandard> standard =
      TimeColumnStandard(curve, settings, path, report);
  if (!standard) return std::nullopt;
  const double whole = standard->offset + settings.timeOffset;
  const KeptRows kept = RowsToKeep(curve, settings, whole);
  if (!CheckSomeRowKept(curve, kept, path, report)) return std::nullopt;
  std::vector<std::string> unused;
  const std::optional<Conversion> conversion =
      ChooseConversion(curve, settings, standard->standard, path, unused, report);
  if (!conversion) return std::nullopt;
  TimeConverter converter(conversion->direction);
  SearchedCurve converted;
  converted.brightnessIsFlux = curve.brightnessIsFlux;
  converted.time.reserve(kept.order.size());
  converted.brightness.reserve(kept.order.size());
  for (const int row : kept.order) {
    const std::size_t i = static_cast<std::size_t>(row);
    TimeConversionError error = TimeConversionError::None;
    const TwoPartDate time = converter.Convert(TwoPartDate{whole, curve.time[i]}, conversion->from,
                                               conversion->to, error);
    if (error != TimeConversionError::None) {
      ReportConversionFailure(*conversion, error, settings.format, curve.line[i],
                              FileOfPoint(curve, i, path), report);
      return std::nullopt;
    }
    converted.time.push_back(time.whole + time.part);
    converted.brightness.push_back(curve.brightness[i]);
  }
  return converted;
}

std::optional<EphemerisSearch> SearchCurveEphemeris(const LightCurve& curve,
                                                    const ImportSettings& settings,
                                                    const period::PeriodSearchOptions& options,
                                                    const std::filesystem::path& path,
                                                    const MessageSink& report) {
  const std::optional<SearchedCurve> converted = ConvertCurve(curve, settings, path, report);
  if (!converted) return std::nullopt;
  return SearchEphemeris(*converted, settings.outputStandard, options);
}

bool MakeObservations(const LightCurve& curve, const ImportSettings& settings,
                      const std::filesystem::path& path, ImportedObservations& imported,
                      const MessageSink& report) {
  // What the rows are made with: the ephemeris, the time column's standard, the rows kept and
  // the conversion of their times.
  if (!CheckEphemeris(settings, path, report)) return false;
  const Ephemeris& ephemeris = *settings.ephemeris;
  const std::optional<ColumnTimeStandard> standard =
      TimeColumnStandard(curve, settings, path, report);
  if (!standard) return false;
  const double whole = standard->offset + settings.timeOffset;
  const KeptRows kept = RowsToKeep(curve, settings, whole);
  std::vector<std::string>& notes = imported.notes;
  notes = curve.notes;
  if (!CheckKeptRows(curve, kept, settings.rowLimit, path, notes, report)) return false;
  const std::optional<Conversion> conversion =
      ChooseConversion(curve, settings, standard->standard, path, notes, report);
  if (!conversion) return false;
  TimeConverter converter(conversion->direction);
  const double medianFlux = MedianFluxOf(curve, kept);

  // The rows, in time order: a gap of more than NightBreakGap starts a new night.
  const int n = static_cast<int>(kept.order.size());
  NewObservations& rows = imported.rows;
  rows.ReserveRows(n);
  rows.rowCount = n;
  const std::string observer = settings.observer.empty() ? curve.observer : settings.observer;
  imported.target = settings.target.empty() ? curve.targetName : settings.target;
  // An epoch written without its leading "24" (below 1000000) stands for the full date, as
  // everywhere the program takes an ephemeris.
  const double reducedEpoch = ReducedJulianDate(ephemeris.epoch);
  RowTexts texts(rows, observer, n);
  int night = 0;
  for (int r = 1; r <= n; ++r) {
    const std::size_t i = static_cast<std::size_t>(kept.order[static_cast<std::size_t>(r - 1)]);
    const std::optional<RowTime> time =
        ConvertRowTime(curve, i, whole, *conversion, converter, settings, path, report);
    if (!time) return false;
    if (r == 1 || time->reduced - rows.hjd[r - 1] > NightBreakGap) {
      texts.BeginNight(r, ++night, time->calendar);
    }
    texts.AddRow(r, time->calendar);
    FillNumbers(curve, i, *time, medianFlux, reducedEpoch, ephemeris.period, rows, r);
  }
  texts.End(n);
  DeriveNightTime(rows);
  AddClosingNotes(curve, converter, medianFlux, notes);
  return true;
}

MagnitudeColumn MagnitudesOf(const LightCurve& curve) {
  return {curve.brightnessIsFlux ? MagnitudeKind::FromFlux : MagnitudeKind::Magnitude,
          curve.brightnessColumnName, curve.filter};
}

std::optional<LightCurve> ReadTargetLightCurve(const std::vector<std::filesystem::path>& paths,
                                               const ImportSettings& settings,
                                               const MessageSink& report) {
  if (paths.empty()) return std::nullopt;
  ReadChoices choices = settings.read;
  choices.preferredStandard = settings.outputStandard;
  if (paths.size() == 1) return ReadLightCurve(paths[0], settings.format, choices, report);
  std::vector<LightCurve> curves;
  curves.reserve(paths.size());
  for (const std::filesystem::path& path : paths) {
    std::optional<LightCurve> curve = ReadLightCurve(path, settings.format, choices, report);
    if (!curve) return std::nullopt;
    curves.push_back(std::move(*curve));
  }
  return StitchLightCurves(std::move(curves), paths, settings.timeStandard, report);
}

bool ImportLightCurve(ProgramState& state, const std::filesystem::path& path,
                      const ImportSettings& settings, const MessageSink& report,
                      std::vector<std::string>* notes) {
  return ImportLightCurve(state, std::vector<std::filesystem::path>{path}, settings, report, notes);
}

namespace {

// The ephemeris the table's phases come from, and the import's settings with it.
struct TablesEphemeris {
  ImportSettings settings;
  std::optional<FoundEphemeris> found;
};

// The ephemeris found in the curve where the settings ask for a search, else the one given (with
// what an earlier search found of it, where the settings carry that); nothing after reporting
// why there is none.
std::optional<TablesEphemeris> ChooseTablesEphemeris(const LightCurve& curve,
                                                     const ImportSettings& settings,
                                                     const std::filesystem::path& path,
                                                     std::vector<std::string>& notes,
                                                     const MessageSink& report) {
  TablesEphemeris chosen{settings, settings.found};
  if (!settings.findEphemeris) return chosen;
  const std::optional<EphemerisSearch> search =
      SearchCurveEphemeris(curve, settings, *settings.findEphemeris, path, report);
  if (!search) return std::nullopt;
  if (search->found) {
    chosen.found = search->found;
    chosen.settings.ephemeris = search->found->ephemeris;
    notes.push_back("the ephemeris was found from the light curve (" + search->found->method + ")");
    return chosen;
  }
  chosen.found.reset();
  if (!settings.ephemeris) {
    Fail(report, path, 0, search->problem);
    return std::nullopt;
  }
  notes.push_back(search->problem + ": the ephemeris given is used");
  return chosen;
}

// The table's rows of `curve` (read from `path`, which messages name) put in place of the loaded
// table, its phases from the ephemeris ChooseTablesEphemeris gives; `release`, where given, is the
// curve's own storage, freed as soon as the rows are made.
bool PutCurveInPlace(ProgramState& state, const LightCurve& curve,
                     std::optional<LightCurve>* release, const std::filesystem::path& path,
                     const ImportSettings& settings, const MessageSink& report,
                     std::vector<std::string>* notes) {
  std::vector<std::string> searchNotes;
  const std::optional<TablesEphemeris> phases =
      ChooseTablesEphemeris(curve, settings, path, searchNotes, report);
  if (!phases) return false;
  auto imported = std::make_unique<ImportedObservations>();
  if (!MakeObservations(curve, phases->settings, path, *imported, report)) return false;

  TableFacts facts;
  facts.timeStandard = settings.outputStandard;
  facts.ephemeris = *phases->settings.ephemeris;
  facts.ephemeris->standard = settings.outputStandard;
  facts.foundEphemeris = phases->found;
  facts.targetName = imported->target;
  facts.magnitudes = MagnitudesOf(curve);
  facts.source = ObservationSource::LightCurve;
  if (release != nullptr) release->reset();  // the rows are made: the curve is no longer needed
  PutTableInPlace(imported->rows, std::move(facts), state);
  if (notes != nullptr) {
    *notes = std::move(imported->notes);
    notes->insert(notes->end(), searchNotes.begin(), searchNotes.end());
  }
  return true;
}

}  // namespace

bool ImportLightCurve(ProgramState& state, const std::vector<std::filesystem::path>& paths,
                      const ImportSettings& settings, const MessageSink& report,
                      std::vector<std::string>* notes) {
  std::optional<LightCurve> curve = ReadTargetLightCurve(paths, settings, report);
  if (!curve) return false;
  return PutCurveInPlace(state, *curve, &curve, paths[0], settings, report, notes);
}

bool ImportLightCurve(ProgramState& state, const LightCurve& curve,
                      const std::filesystem::path& path, const ImportSettings& settings,
                      const MessageSink& report, std::vector<std::string>* notes) {
  return PutCurveInPlace(state, curve, nullptr, path, settings, report, notes);
}

}  // namespace kelvara
