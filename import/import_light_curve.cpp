#include "import/import_light_curve.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <utility>

#include "import/aavso_reader.h"
#include "import/aij_reader.h"
#include "import/columns_reader.h"
#include "import/fits_reader.h"
#include "import/text_table.h"
#include "oc/oc_analysis.h"

namespace kelvara {
namespace {

// Column I holds Julian dates less this ("with the leading 24 removed").
constexpr double ReducedDayOffset = 2400000.0;

// Column J holds a 16-bit cycle number: E itself within -32768..32767, else E reduced modulo
// 65536 into that range.
std::int16_t CycleCell(double cycle) {
  const double reduced = cycle - 65536.0 * std::floor((cycle + 32768.0) / 65536.0);
  return static_cast<std::int16_t>(reduced);
}

double Median(std::vector<double> values) {
  const std::size_t n = values.size();
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (n % 2 == 1) return *middle;
  const double upper = *middle;
  const double lower = *std::max_element(values.begin(), middle);
  return 0.5 * (lower + upper);
}

// `value` (0..9999) in `digits` digits with leading zeros.
void AppendDigits(int value, int digits, std::string& out) {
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

std::optional<LightCurve> ReadLightCurve(const std::filesystem::path& path, LightCurveFormat format,
                                         const ReadChoices& choices, const MessageSink& report) {
  switch (format) {
    case LightCurveFormat::Aavso:
      return ReadAavsoFile(path, choices, report);
    case LightCurveFormat::Aij:
      return ReadAijFile(path, choices, report);
    case LightCurveFormat::Columns:
      return ReadColumnsFile(path, choices, report);
    case LightCurveFormat::Fits:
      return ReadFitsFile(path, choices, report);
  }
  return std::nullopt;
}

LightCurveFormat DetectLightCurveFormat(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.rfind("SIMPLE  =", 0) == 0) return LightCurveFormat::Fits;
  LineReader lines{head};
  std::string_view line;
  bool first = true;
  while (lines.Next(line)) {
    const std::string_view text = Trimmed(line);
    if (StartsWithNoCase(text, "#TYPE=")) return LightCurveFormat::Aavso;
    if (first && !text.empty() && line.find('\t') != std::string_view::npos &&
        (ContainsNoCase(line, "rel_flux_") || ContainsNoCase(line, "Source_AMag_") ||
         ContainsNoCase(line, "JD_UTC"))) {
      return LightCurveFormat::Aij;
    }
    if (!text.empty()) first = false;
  }
  return LightCurveFormat::Columns;
}

bool MakeObservations(const LightCurve& curve, const ImportSettings& settings,
                      const std::filesystem::path& path, ImportedObservations& imported,
                      const MessageSink& report) {
  // The ephemeris first: without one there are no phases.
  if (!settings.ephemeris) return Fail(report, path, 0, "no ephemeris: give the epoch and period");
  const Ephemeris& ephemeris = *settings.ephemeris;
  if (!(std::isfinite(ephemeris.period) && ephemeris.period > 0.0)) {
    return Fail(report, path, 0, "the period must be more than 0 days");
  }
  if (!std::isfinite(ephemeris.epoch)) {
    return Fail(report, path, 0, "the epoch must be a Julian date (such as 2458739.92912)");
  }

  std::optional<ColumnTimeStandard> standard = settings.timeStandard;
  if (!standard) standard = curve.timeStandard;
  if (!standard) {
    return Fail(report, path, 0,
                "the time standard of column " + curve.timeColumnName + " is not known" +
                    (curve.standardProblem.empty() ? "" : " (" + curve.standardProblem + ")") +
                    ": give it (" + ColumnTimeStandardNames + ")");
  }
  const double whole = standard->offset + settings.timeOffset;

  // The rows kept: within the time range, with a usable flux; in time order.
  std::vector<int> order;
  order.reserve(curve.time.size());
  int outside = 0;
  int notPositive = 0;
  for (int i = 0; i < curve.size(); ++i) {
    const double full = whole + curve.time[static_cast<std::size_t>(i)];
    if ((settings.from && full < *settings.from) || (settings.to && full > *settings.to)) {
      ++outside;
      continue;
    }
    if (curve.brightnessIsFlux && !(curve.brightness[static_cast<std::size_t>(i)] > 0.0)) {
      ++notPositive;
      continue;
    }
    order.push_back(i);
  }
  const auto earlier = [&curve](int a, int b) {
    return curve.time[static_cast<std::size_t>(a)] < curve.time[static_cast<std::size_t>(b)];
  };
  if (!std::is_sorted(order.begin(), order.end(), earlier)) {
    std::stable_sort(order.begin(), order.end(), earlier);
  }
  std::vector<std::string>& notes = imported.notes;
  notes = curve.notes;
  if (outside > 0)
    notes.push_back(std::to_string(outside) + " rows outside the time range left out");
  if (notPositive > 0) {
    notes.push_back(std::to_string(notPositive) + " rows with a flux of 0 or less left out");
  }
  const int n = static_cast<int>(order.size());
  if (n == 0) {
    return Fail(report, path, 0,
                curve.size() == 0 ? "the file holds no observations"
                                  : "no observations left in the time range");
  }
  if (n > MaxObservationRows) {
    return Fail(report, path, 0,
                std::to_string(n) + " rows are more than the observation table's limit of " +
                    std::to_string(MaxObservationRows) +
                    " rows: import a time range of them (From and To)");
  }

  const std::optional<SkyDirection> direction =
      settings.direction ? settings.direction : curve.direction;
  TimeConverter converter(direction);
  const TimeStandard from = standard->standard;
  const TimeStandard to = settings.outputStandard;
  if (from != to && !direction) {
    return Fail(report, path, 0,
                "converting " + std::string(TimeStandardName(from)) + " times to " +
                    std::string(TimeStandardName(to)) +
                    " needs the star's coordinates: give its RA and Dec");
  }
  // The dates of columns C and D are on UTC; without the star's direction a heliocentric or
  // barycentric time stands in for UTC (at most 8.5 minutes off).
  const bool utcApproximate = from != TimeStandard::JdUtc && !direction;
  if (utcApproximate) {
    notes.push_back("no coordinates: the dates of columns C to E are taken from the " +
                    std::string(TimeStandardName(from)) + " times (within 9 minutes of UTC)");
  }

  double medianFlux = 1.0;
  if (curve.brightnessIsFlux) {
    std::vector<double> fluxes;
    fluxes.reserve(order.size());
    for (int i : order) fluxes.push_back(curve.brightness[static_cast<std::size_t>(i)]);
    medianFlux = Median(std::move(fluxes));
  }

  NewObservations& rows = imported.rows;
  rows.rowCount = n;
  const std::string observer = settings.observer.empty() ? curve.observer : settings.observer;
  imported.target = settings.target.empty() ? curve.targetName : settings.target;
  // An epoch written without its leading "24" (below 1000000) stands for the full date, as
  // everywhere the program takes an ephemeris.
  const double reducedEpoch = ReducedJulianDate(ephemeris.epoch);
  // The text cells point into imported.texts, reserved once for all of them so that it never
  // moves: the observer once, each night's number and month-day once, each row's date-time.
  constexpr std::size_t NightTextSize = 5 + 4;  // up to 30000 nights, MMDD
  constexpr std::size_t DateTimeSize = 19;      // YYYY-MM-DD hh:mm:ss
  std::string& texts = imported.texts;
  texts.clear();
  const std::size_t reserved =
      observer.size() + static_cast<std::size_t>(n) * (NightTextSize + DateTimeSize);
  texts.reserve(reserved);
  [[maybe_unused]] const std::size_t capacity = texts.capacity();
  texts += observer;
  const TextCell observerCell{texts.data(), static_cast<std::uint32_t>(observer.size()), false};
  const auto cellOf = [&texts](std::size_t start) {
    return TextCell{texts.data() + start, static_cast<std::uint32_t>(texts.size() - start), false};
  };
  TextCell nightCell{}, monthDayCell{};

  int night = 0;
  for (int r = 1; r <= n; ++r) {
    const std::size_t i = static_cast<std::size_t>(order[static_cast<std::size_t>(r - 1)]);
    const TwoPartDate time{whole, curve.time[i]};
    TimeConversionError error = TimeConversionError::None;
    TwoPartDate utc = time;
    const TwoPartDate converted =
        converter.Convert(time, from, to, error, utcApproximate ? nullptr : &utc);
    if (error != TimeConversionError::None) {
      const int line = curve.line[i];
      return ReportReadFailure(report, path, RowWhere(settings.format, line), line,
                               "cannot convert " + std::string(TimeStandardName(from)) + " to " +
                                   std::string(TimeStandardName(to)) + ": " +
                                   TimeConversionErrorText(error));
    }
    const double reduced = (converted.whole - ReducedDayOffset) + converted.part;
    const std::optional<UtcCalendarTime> calendar = converter.CalendarOf(utc);
    if (!calendar) {
      return ReportReadFailure(report, path, RowWhere(settings.format, curve.line[i]),
                               curve.line[i], "the time is not a date Kelvara can convert");
    }
    if (r == 1 || reduced - rows.hjd[r - 1] > NightBreakGap) {
      ++night;
      const std::size_t start = texts.size();
      texts += std::to_string(night);
      nightCell = cellOf(start);
      const std::size_t monthDayStart = texts.size();
      AppendMonthDay(*calendar, texts);
      monthDayCell = cellOf(monthDayStart);
    }
    TextCell* const cells = rows.RowTexts(r);
    cells[0] = nightCell;
    cells[1] = observerCell;
    cells[2] = monthDayCell;
    const std::size_t dateTimeStart = texts.size();
    AppendDateTime(*calendar, texts);
    cells[3] = cellOf(dateTimeStart);

    const double value = curve.brightness[i];
    const double magnitude = curve.brightnessIsFlux ? -2.5 * std::log10(value / medianFlux) : value;
    const double cycles = (reduced - reducedEpoch) / ephemeris.period;
    const double cycle = std::floor(cycles);
    rows.julianDate[r] = (utc.whole - ReducedDayOffset) + utc.part;
    rows.compMag[r] = curve.compMag.empty() ? 0.0 : curve.compMag[i];
    rows.checkMag[r] = curve.checkMag.empty() ? 0.0 : curve.checkMag[i];
    rows.varMag[r] = magnitude;
    rows.hjd[r] = reduced;
    rows.orbit[r] = CycleCell(cycle);
    rows.phase[r] = cycles - cycle;
    rows.vMinusC[r] = magnitude;
    rows.cMinusK[r] = 0.0;
    rows.cMinusKStdDev[r] = 0.0;
    rows.milliphase[r] = 0.0;
    rows.centiphase[r] = 0.0;
  }
  assert(texts.capacity() == capacity && texts.size() <= reserved);  // the cells never moved
  DeriveNightTime(rows);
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
  return true;
}

MagnitudeColumn MagnitudesOf(const LightCurve& curve) {
  return {curve.brightnessIsFlux ? MagnitudeKind::FromFlux : MagnitudeKind::Magnitude,
          curve.brightnessColumnName, curve.filter};
}

bool ImportLightCurve(ProgramState& state, const std::filesystem::path& path,
                      const ImportSettings& settings, const MessageSink& report,
                      std::vector<std::string>* notes) {
  ReadChoices choices = settings.read;
  choices.preferredStandard = settings.outputStandard;
  const std::optional<LightCurve> curve = ReadLightCurve(path, settings.format, choices, report);
  if (!curve) return false;
  auto imported = std::make_unique<ImportedObservations>();
  if (!MakeObservations(*curve, settings, path, *imported, report)) return false;

  TableFacts facts;
  facts.timeStandard = settings.outputStandard;
  facts.ephemeris = *settings.ephemeris;
  facts.ephemeris->standard = settings.outputStandard;
  facts.targetName = imported->target;
  facts.magnitudes = MagnitudesOf(*curve);
  PutTableInPlace(imported->rows, std::move(facts), state);
  if (notes != nullptr) *notes = std::move(imported->notes);
  return true;
}

}  // namespace kelvara
