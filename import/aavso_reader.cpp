#include "import/aavso_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/text_table.h"

namespace kelvara {
namespace {

// The Excel serial day 0 (1899-12-30 00:00) as a Julian date.
constexpr double ExcelDayZeroJd = 2415018.5;
// Date-times become JD - 2400000 on UTC, which keeps the microseconds a full JD would lose.
constexpr double ReducedJdOffset = 2400000.0;

enum class DateKind { Jd, Hjd, Excel };

// A refusal: the line it concerns (0: the whole file) and what is wrong.
struct Refusal {
  int line = 0;
  std::string what;
};

// What the "#" lines say: every "#KEY=value" line, and the variant's line of column names before
// the first observation.
struct AavsoHeader {
  bool extended = false;
  FieldSeparator separator{false, ','};
  std::optional<DateKind> dateKind;
  std::vector<std::string> names;  // empty in the standard layout
  std::string observer;
  bool anyObservation = false;
};

// The fields read, by their 0-based index; -1 for one the file does not have.
struct AavsoColumns {
  int star = 0, time = 1, magnitude = 2, filter = 4, compMag = 8, checkMag = 10;
  bool isoDates = false;  // the time column holds UTC date-times
  int needed = 0;         // the fields an observation must have
  int read = 0;           // the fields split off each line (the comparison stars' included)
};

// The names of the standard layout's fields.
const std::vector<std::string>& StandardNames() {
  static const std::vector<std::string> names = {
      "STARID", "DATE",  "MAGNITUDE", "MAGERR",  "FILTER", "TRANS", "MTYPE", "CNAME",
      "CMAG",   "KNAME", "KMAG",      "AIRMASS", "GROUP",  "CHART", "NOTES"};
  return names;
}

// The order of the aliases outranks the order of the columns: for the names JD, DATE and the
// aliases DATE, JD the result is 1, not 0.
std::optional<int> IndexOf(const std::vector<std::string>& names,
                           std::initializer_list<const char*> aliases) {
  for (const char* alias : aliases) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (EqualsNoCase(Trimmed(names[i]), alias)) return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

// "YYYY-MM-DD hh:mm:ss[.sss]" (or with "T") as a reduced JD on UTC.
std::optional<double> IsoDateTime(std::string_view text) {
  int part[5] = {};
  const char separators[] = {'-', '-', ' ', ':', ':'};
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  for (int i = 0; i < 5; ++i) {
    const auto [next, error] = std::from_chars(p, end, part[i]);
    // A number that runs to the end of the text has no separator after it, and testing for that
    // first keeps the read of *next inside the text.
    if (error != std::errc() || next == end) return std::nullopt;
    const char s = *next;
    if (!(s == separators[i] || (i == 2 && s == 'T'))) return std::nullopt;
    p = next + 1;
  }
  // The fixed format takes no exponent, so "12e1" reads as 12 and the leftover "e1" makes the text
  // invalid.
  double second = 0.0;
  const auto [last, error] = std::from_chars(p, end, second, std::chars_format::fixed);
  if (error != std::errc()) return std::nullopt;
  const std::string_view rest =
      Trimmed(std::string_view(last, static_cast<std::size_t>(end - last)));
  if (!(rest.empty() || rest == "Z")) return std::nullopt;
  const std::optional<TwoPartDate> jd =
      JulianDateOfUtc(part[0], part[1], part[2], part[3], part[4], second);
  if (!jd) return std::nullopt;
  // The offset comes off the whole part before the fraction is added, since a double near 2460310
  // has steps of about 40 microseconds but near 60310 of less than one. 2024-01-01 00:00:00 gives
  // 60310.5.
  return (jd->whole - ReducedJdOffset) + jd->part;
}

// Calls visit(line number, trimmed text) for every line that is not blank, until it returns
// false. The phases walk the text again rather than keep a view of every line.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  LineReader lines{text};
  std::string_view line;
  int lineNumber = 0;
  while (lines.Next(line)) {
    ++lineNumber;
    const std::string_view trimmed = Trimmed(line);
    if (!trimmed.empty() && !visit(lineNumber, trimmed)) return;
  }
}

// The same for each observation: every line that is neither blank nor a "#" line.
template <typename Visit>
void ForEachObservation(std::string_view text, Visit visit) {
  ForEachLine(text, [&](int line, std::string_view trimmed) {
    return trimmed.front() == '#' || visit(line, trimmed);
  });
}

// The separator a #DELIM= (or #DELIMITER=) value names.
FieldSeparator SeparatorNamed(std::string_view value) {
  if (EqualsNoCase(value, "tab")) return {false, '\t'};
  if (EqualsNoCase(value, "comma")) return {false, ','};
  if (!value.empty()) return {false, value.front()};
  return {false, '\t'};  // "#DELIM=\t" trimmed to nothing: a tab
}

// Phase 1: the "#" lines. The header lines come first; a line of names after the first
// observation is a comment.
std::optional<AavsoHeader> ReadHeader(std::string_view text, Refusal& refusal) {
  AavsoHeader header;
  bool refused = false;
  ForEachLine(text, [&](int line, std::string_view trimmed) {
    if (trimmed.front() != '#') {
      header.anyObservation = true;
      return true;
    }
    const std::string_view body = Trimmed(trimmed.substr(1));
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) {
      // The variant's line of column names.
      if (header.names.empty() && !header.anyObservation &&
          body.find(header.separator.character) != std::string_view::npos) {
        std::optional<std::vector<std::string>> names =
            HeaderNames(body, header.separator, refusal.what);
        if (!names) {
          refusal.line = line;
          refused = true;
          return false;
        }
        header.names = std::move(*names);
      }
      return true;
    }
    const std::string_view key = Trimmed(body.substr(0, equals));
    const std::string_view value = Trimmed(body.substr(equals + 1));
    if (EqualsNoCase(key, "TYPE")) {
      header.extended = EqualsNoCase(value, "EXTENDED");
    } else if (EqualsNoCase(key, "OBSCODE")) {
      header.observer = std::string(value);
    } else if (EqualsNoCase(key, "DELIM") || EqualsNoCase(key, "DELIMITER")) {
      header.separator = SeparatorNamed(value);
    } else if (EqualsNoCase(key, "DATE")) {
      if (EqualsNoCase(value, "JD")) header.dateKind = DateKind::Jd;
      if (EqualsNoCase(value, "HJD")) header.dateKind = DateKind::Hjd;
      if (EqualsNoCase(value, "EXCEL")) header.dateKind = DateKind::Excel;
    }
    return true;
  });
  if (refused) return std::nullopt;
  if (!header.extended) {
    refusal.what = "not an AAVSO Extended Format file (no line #TYPE=Extended)";
    return std::nullopt;
  }
  if (!header.anyObservation) {
    refusal.what = "the file holds no observations";
    return std::nullopt;
  }
  return header;
}

// The standard of a time column the user chose by name: DATE-OBS holds UTC date-times, JD and
// HJD are on UTC as AAVSO writes them, others as their names state (JD_UTC, BJD_TDB, ...).
std::optional<ColumnTimeStandard> StandardOfChosenColumn(std::string_view name, bool& isoDates) {
  isoDates = EqualsNoCase(Trimmed(name), "DATE-OBS");
  if (isoDates) return ColumnTimeStandard{TimeStandard::JdUtc, ReducedJdOffset};
  if (EqualsNoCase(Trimmed(name), "JD")) return ColumnTimeStandard{TimeStandard::JdUtc, 0.0};
  if (EqualsNoCase(Trimmed(name), "HJD")) return ColumnTimeStandard{TimeStandard::HjdUtc, 0.0};
  return StandardNamedBy(std::string(name));
}

// Phase 2: the columns, the format's (by the variant's names) or the user's, and the time
// column's standard.
bool ChooseColumns(const AavsoHeader& header, const ReadChoices& choices, LightCurve& curve,
                   AavsoColumns& columns, Refusal& refusal) {
  if (choices.brightnessKind == BrightnessKind::Flux) {
    refusal.what = "an AAVSO report holds magnitudes, not fluxes: choose a magnitude column";
    return false;
  }
  const std::vector<std::string>& names = header.names.empty() ? StandardNames() : header.names;
  if (!header.names.empty()) {
    const auto star = IndexOf(names, {"STARID", "NAME", "STAR"});
    const auto date = IndexOf(names, {"DATE", "DATE-OBS", "JD", "HJD"});
    const auto magnitude = IndexOf(names, {"MAGNITUDE", "MAG"});
    const auto filter = IndexOf(names, {"FILTER", "BAND"});
    if ((!date && choices.timeColumn.empty()) || (!magnitude && choices.brightnessColumn.empty())) {
      refusal.what = "the column names (" + JoinedNames(names) +
                     ") have no DATE or DATE-OBS and no MAGNITUDE or MAG";
      return false;
    }
    columns.star = star.value_or(-1);
    columns.time = date.value_or(-1);
    columns.magnitude = magnitude.value_or(-1);
    columns.filter = filter.value_or(-1);
    columns.compMag = IndexOf(names, {"CMAG"}).value_or(-1);
    columns.checkMag = IndexOf(names, {"KMAG"}).value_or(-1);
    columns.isoDates =
        date && EqualsNoCase(Trimmed(names[static_cast<std::size_t>(*date)]), "DATE-OBS");
  }
  curve.columnNames = names;
  const int fieldCount = static_cast<int>(names.size());

  const DateKind kind = header.dateKind.value_or(DateKind::Jd);
  if (columns.isoDates) {
    curve.timeStandard = ColumnTimeStandard{TimeStandard::JdUtc, ReducedJdOffset};
  } else if (kind == DateKind::Excel) {
    curve.timeStandard = ColumnTimeStandard{TimeStandard::JdUtc, ExcelDayZeroJd};
  } else {
    curve.timeStandard =
        ColumnTimeStandard{kind == DateKind::Hjd ? TimeStandard::HjdUtc : TimeStandard::JdUtc, 0.0};
  }
  if (!choices.timeColumn.empty()) {
    const std::optional<int> time = FindColumn(choices.timeColumn, names, fieldCount, refusal.what);
    if (!time) {
      refusal.what = "time column: " + refusal.what;
      return false;
    }
    // Another column than the date the header describes is on the standard its name states.
    if (*time != columns.time) {
      curve.timeStandard =
          StandardOfChosenColumn(names[static_cast<std::size_t>(*time)], columns.isoDates);
      columns.time = *time;
    }
  }
  if (!choices.brightnessColumn.empty()) {
    const std::optional<int> magnitude =
        FindColumn(choices.brightnessColumn, names, fieldCount, refusal.what);
    if (!magnitude) {
      refusal.what = "brightness column: " + refusal.what;
      return false;
    }
    columns.magnitude = *magnitude;
  }
  curve.timeColumnName = ShortPrintableText(names[static_cast<std::size_t>(columns.time)]);
  curve.brightnessColumnName =
      ShortPrintableText(names[static_cast<std::size_t>(columns.magnitude)]);
  curve.brightnessIsFlux = false;
  columns.needed = std::max({columns.time, columns.magnitude, columns.star, columns.filter}) + 1;
  columns.read = std::max({columns.needed, columns.compMag + 1, columns.checkMag + 1});
  return true;
}

// The rows of each filter, in the order the filters first come.
struct FilterRows {
  std::string filter;
  int rows = 0;
};

std::string FilterOf(const std::vector<std::string_view>& fields, const AavsoColumns& columns) {
  return columns.filter >= 0 ? std::string(fields[static_cast<std::size_t>(columns.filter)])
                             : std::string();
}

// Phase 3: every observation's fields counted, the star's name (one star only) and the rows of
// each filter.
bool SurveyObservations(std::string_view text, const AavsoHeader& header,
                        const AavsoColumns& columns, LightCurve& curve,
                        std::vector<FilterRows>& filters, Refusal& refusal) {
  std::unordered_map<std::string, std::size_t> filterIndex;
  std::vector<std::string_view> fields;
  std::string star;
  bool refused = false;
  ForEachObservation(text, [&](int line, std::string_view observation) {
    SplitFields(observation, header.separator, fields, static_cast<std::size_t>(columns.read));
    if (static_cast<int>(fields.size()) < columns.needed) {
      refusal = {line, "the observation has " + std::to_string(fields.size()) + " fields, " +
                           std::to_string(columns.needed) + " are needed"};
      refused = true;
      return false;
    }
    if (columns.star >= 0) {
      const std::string_view name = fields[static_cast<std::size_t>(columns.star)];
      if (star.empty()) {
        star = std::string(name);
      } else if (name != star) {
        refusal = {line, "a second star, " + QuotedCell(name) + " after " + QuotedCell(star) +
                             ": import one star at a time"};
        refused = true;
        return false;
      }
    }
    std::string filter = FilterOf(fields, columns);
    const auto [at, isNew] = filterIndex.emplace(filter, filters.size());
    if (isNew) filters.push_back({std::move(filter), 0});
    ++filters[at->second].rows;
    return true;
  });
  curve.targetName = star;
  return !refused;
}

// Phase 4: the filter taken, the chosen one or the one of the most rows, with a note of the
// others.
std::optional<std::string> TakeFilter(const std::vector<FilterRows>& filters,
                                      const std::string& chosen, LightCurve& curve,
                                      Refusal& refusal) {
  std::vector<std::string> all;
  for (const FilterRows& f : filters) all.push_back(f.filter);
  std::string taken = chosen;
  if (taken.empty()) {
    const FilterRows* most = &filters.front();
    for (const FilterRows& f : filters) {
      if (f.rows > most->rows) most = &f;  // the first of equals stays
    }
    taken = most->filter;
  } else if (std::find(all.begin(), all.end(), taken) == all.end()) {
    refusal.what = "no observations in filter " + QuotedCell(taken) + " (the file has " +
                   JoinedNames(all) + ")";
    return std::nullopt;
  }
  if (filters.size() > 1) {
    std::string note = "filter " + ShortPrintableText(taken) + " taken";
    std::vector<std::string> others;
    for (const FilterRows& f : filters) {
      const std::string count = " (" + std::to_string(f.rows) + " rows)";
      if (f.filter == taken) {
        note += count;
      } else {
        others.push_back(f.filter + count);
      }
    }
    curve.notes.push_back(note + "; the file also has " + JoinedNames(others));
  }
  return taken;
}

// Phase 5: the observations of the filter taken, each time and magnitude read; a magnitude "na"
// or a fainter-than estimate is left out and counted.
bool ReadObservations(std::string_view text, const AavsoHeader& header, const AavsoColumns& columns,
                      const std::string& taken, LightCurve& curve, Refusal& refusal) {
  int notMeasured = 0;
  std::vector<std::string_view> fields;
  const auto magnitudeOrZero = [&](int column) {
    if (column < 0 || column >= static_cast<int>(fields.size())) return 0.0;
    return FieldNumber(fields[static_cast<std::size_t>(column)]).value_or(0.0);
  };
  bool refused = false;
  ForEachObservation(text, [&](int line, std::string_view observation) {
    SplitFields(observation, header.separator, fields, static_cast<std::size_t>(columns.read));
    if (FilterOf(fields, columns) != taken) return true;
    const std::string_view timeText = fields[static_cast<std::size_t>(columns.time)];
    const std::string_view magText = fields[static_cast<std::size_t>(columns.magnitude)];
    const std::optional<double> time =
        columns.isoDates ? IsoDateTime(timeText) : FieldNumber(timeText);
    if (!time || !std::isfinite(*time)) {
      refusal = {line, "column " + curve.timeColumnName + ": " +
                           (columns.isoDates ? QuotedCell(timeText) +
                                                   " is not a date and time (YYYY-MM-DD hh:mm:ss)"
                                             : NotANumberText(timeText))};
      refused = true;
      return false;
    }
    if (EqualsNoCase(magText, "na") || (!magText.empty() && magText.front() == '<')) {
      ++notMeasured;
      return true;
    }
    const std::optional<double> magnitude = FieldNumber(magText);
    if (!magnitude || !std::isfinite(*magnitude)) {
      refusal = {line, "column " + curve.brightnessColumnName + ": " + NotANumberText(magText)};
      refused = true;
      return false;
    }
    curve.time.push_back(*time);
    curve.brightness.push_back(*magnitude);
    curve.line.push_back(line);
    curve.compMag.push_back(magnitudeOrZero(columns.compMag));
    curve.checkMag.push_back(magnitudeOrZero(columns.checkMag));
    return true;
  });
  if (refused) return false;
  if (notMeasured > 0) {
    curve.notes.push_back(
        std::to_string(notMeasured) +
        " rows without a measured magnitude (na, or a fainter-than \"<\") left out");
  }
  return true;
}

}  // namespace

std::optional<LightCurve> ReadAavsoFile(const std::filesystem::path& path,
                                        const ReadChoices& choices, const MessageSink& report) {
  FileContents contents;
  std::string_view text;
  if (!ReadTextFile(path, contents, text, report)) return std::nullopt;

  Refusal refusal;
  LightCurve curve;
  AavsoColumns columns;
  std::vector<FilterRows> filters;
  std::optional<std::string> taken;
  const std::optional<AavsoHeader> header = ReadHeader(text, refusal);
  if (header && ChooseColumns(*header, choices, curve, columns, refusal) &&
      SurveyObservations(text, *header, columns, curve, filters, refusal) &&
      (taken = TakeFilter(filters, choices.filter, curve, refusal)) &&
      ReadObservations(text, *header, columns, *taken, curve, refusal)) {
    curve.observer = header->observer;
    curve.filter = *taken;
    return curve;
  }
  ReportReadFailure(report, path, refusal.line > 0 ? LineWhere(refusal.line) : "", refusal.line,
                    refusal.what);
  return std::nullopt;
}

}  // namespace kelvara
