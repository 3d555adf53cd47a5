#include "import/aavso_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "import/text_table.h"

namespace kelvara {
namespace {

// The Excel serial day 0 (1899-12-30 00:00) as a Julian date.
constexpr double ExcelDayZeroJd = 2415018.5;
// Date-times become JD - 2400000 on UTC, which keeps the microseconds a full JD would lose.
constexpr double ReducedJdOffset = 2400000.0;

enum class DateKind { Jd, Hjd, Excel };

// The fields a reader needs, by their names in either layout.
struct Columns {
  int star = 0, date = 1, magnitude = 2, filter = 4, compMag = 8, checkMag = 10;
};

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
    if (error != std::errc() || next == end) return std::nullopt;
    const char s = *next;
    if (!(s == separators[i] || (i == 2 && s == 'T'))) return std::nullopt;
    p = next + 1;
  }
  double second = 0.0;
  const auto [last, error] = std::from_chars(p, end, second, std::chars_format::fixed);
  if (error != std::errc()) return std::nullopt;
  const std::string_view rest =
      Trimmed(std::string_view(last, static_cast<std::size_t>(end - last)));
  if (!(rest.empty() || rest == "Z")) return std::nullopt;
  const std::optional<TwoPartDate> jd =
      JulianDateOfUtc(part[0], part[1], part[2], part[3], part[4], second);
  if (!jd) return std::nullopt;
  return (jd->whole - ReducedJdOffset) + jd->part;
}

struct FilterRows {
  std::string filter;
  int rows = 0;
};

}  // namespace

std::optional<LightCurve> ReadAavsoFile(const std::filesystem::path& path,
                                        const ReadChoices& choices, const MessageSink& report) {
  FileContents contents;
  std::string_view text;
  if (!ReadTextFile(path, contents, text, report)) return std::nullopt;
  const auto fail = [&](int line, const std::string& what) {
    ReportReadFailure(report, path, line > 0 ? LineWhere(line) : "", line, what);
    return std::nullopt;
  };

  LightCurve curve;
  bool extended = false;
  FieldSeparator separator{false, ','};
  std::optional<DateKind> dateKind;
  std::vector<std::string> names;
  std::vector<std::string_view> fields;
  // The header lines come first; every later "#" line is a comment.
  LineReader lines{text};
  std::string_view line;
  int lineNumber = 0;
  std::vector<int> dataLines;
  std::vector<std::string_view> dataTexts;
  while (lines.Next(line)) {
    ++lineNumber;
    const std::string_view trimmed = Trimmed(line);
    if (trimmed.empty()) continue;
    if (trimmed.front() != '#') {
      dataLines.push_back(lineNumber);
      dataTexts.push_back(trimmed);
      continue;
    }
    const std::string_view body = Trimmed(trimmed.substr(1));
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) {
      // The variant's line of column names.
      if (names.empty() && dataTexts.empty() &&
          body.find(separator.character) != std::string_view::npos) {
        SplitFields(body, separator, fields);
        names.assign(fields.begin(), fields.end());
      }
      continue;
    }
    const std::string_view key = Trimmed(body.substr(0, equals));
    const std::string_view value = Trimmed(body.substr(equals + 1));
    if (EqualsNoCase(key, "TYPE")) {
      extended = EqualsNoCase(value, "EXTENDED");
    } else if (EqualsNoCase(key, "OBSCODE")) {
      curve.observer = std::string(value);
    } else if (EqualsNoCase(key, "DELIM") || EqualsNoCase(key, "DELIMITER")) {
      if (EqualsNoCase(value, "tab")) {
        separator = {false, '\t'};
      } else if (EqualsNoCase(value, "comma")) {
        separator = {false, ','};
      } else if (!value.empty()) {
        separator = {false, value.front()};
      } else {
        // "#DELIM=\t" trimmed to nothing: a tab.
        separator = {false, '\t'};
      }
    } else if (EqualsNoCase(key, "DATE")) {
      if (EqualsNoCase(value, "JD")) dateKind = DateKind::Jd;
      if (EqualsNoCase(value, "HJD")) dateKind = DateKind::Hjd;
      if (EqualsNoCase(value, "EXCEL")) dateKind = DateKind::Excel;
    }
  }
  if (!extended) return fail(0, "not an AAVSO Extended Format file (no line #TYPE=Extended)");
  if (dataTexts.empty()) return fail(0, "the file holds no observations");

  Columns columns;
  bool isoDates = false;
  if (!names.empty()) {
    const auto star = IndexOf(names, {"STARID", "NAME", "STAR"});
    const auto date = IndexOf(names, {"DATE", "DATE-OBS", "JD", "HJD"});
    const auto magnitude = IndexOf(names, {"MAGNITUDE", "MAG"});
    const auto filter = IndexOf(names, {"FILTER", "BAND"});
    if (!date || !magnitude) {
      return fail(0, "the column names (" + JoinedNames(names) +
                         ") have no DATE or DATE-OBS and no MAGNITUDE or MAG");
    }
    columns.star = star.value_or(-1);
    columns.date = *date;
    columns.magnitude = *magnitude;
    columns.filter = filter.value_or(-1);
    columns.compMag = IndexOf(names, {"CMAG"}).value_or(-1);
    columns.checkMag = IndexOf(names, {"KMAG"}).value_or(-1);
    isoDates = EqualsNoCase(Trimmed(names[static_cast<std::size_t>(*date)]), "DATE-OBS");
  } else {
    names = {"STARID", "DATE",  "MAGNITUDE", "MAGERR",  "FILTER", "TRANS", "MTYPE", "CNAME",
             "CMAG",   "KNAME", "KMAG",      "AIRMASS", "GROUP",  "CHART", "NOTES"};
  }
  curve.columnNames = names;
  const int needed = std::max({columns.date, columns.magnitude, columns.star, columns.filter}) + 1;

  // First pass: every row's fields checked, the filters counted.
  std::vector<FilterRows> filters;
  std::vector<std::string> filterOfRow(dataTexts.size());
  std::string star;
  for (std::size_t i = 0; i < dataTexts.size(); ++i) {
    SplitFields(dataTexts[i], separator, fields);
    if (static_cast<int>(fields.size()) < needed) {
      return fail(dataLines[i], "the observation has " + std::to_string(fields.size()) +
                                    " fields, " + std::to_string(needed) + " are needed");
    }
    if (columns.star >= 0) {
      const std::string_view name = fields[static_cast<std::size_t>(columns.star)];
      if (star.empty()) {
        star = std::string(name);
      } else if (name != star) {
        return fail(dataLines[i], "a second star, \"" + std::string(name) + "\" after \"" + star +
                                      "\": import one star at a time");
      }
    }
    const std::string filter =
        columns.filter >= 0 ? std::string(fields[static_cast<std::size_t>(columns.filter)]) : "";
    filterOfRow[i] = filter;
    bool counted = false;
    for (FilterRows& f : filters) {
      if (f.filter == filter) {
        ++f.rows;
        counted = true;
      }
    }
    if (!counted) filters.push_back({filter, 1});
  }
  curve.targetName = star;

  std::string taken = choices.filter;
  if (taken.empty()) {
    const FilterRows* most = &filters.front();
    for (const FilterRows& f : filters) {
      if (f.rows > most->rows) most = &f;  // the first of equals stays
    }
    taken = most->filter;
  } else {
    bool present = false;
    std::vector<std::string> all;
    for (const FilterRows& f : filters) {
      present = present || f.filter == taken;
      all.push_back(f.filter);
    }
    if (!present) {
      return fail(
          0, "no observations in filter \"" + taken + "\" (the file has " + JoinedNames(all) + ")");
    }
  }
  if (filters.size() > 1) {
    std::string note = "filter " + taken + " taken";
    std::string others;
    for (const FilterRows& f : filters) {
      const std::string count = " (" + std::to_string(f.rows) + " rows)";
      if (f.filter == taken) {
        note += count;
      } else {
        others += (others.empty() ? "" : ", ") + f.filter + count;
      }
    }
    curve.notes.push_back(note + "; the file also has " + others);
  }

  const DateKind kind = dateKind.value_or(DateKind::Jd);
  if (isoDates) {
    curve.timeStandard = ColumnTimeStandard{TimeStandard::JdUtc, ReducedJdOffset};
  } else if (kind == DateKind::Excel) {
    curve.timeStandard = ColumnTimeStandard{TimeStandard::JdUtc, ExcelDayZeroJd};
  } else {
    curve.timeStandard =
        ColumnTimeStandard{kind == DateKind::Hjd ? TimeStandard::HjdUtc : TimeStandard::JdUtc, 0.0};
  }
  curve.timeColumnName = names[static_cast<std::size_t>(columns.date)];
  curve.brightnessColumnName = names[static_cast<std::size_t>(columns.magnitude)];
  curve.brightnessIsFlux = false;
  curve.filter = taken;

  int notMeasured = 0;
  const auto magnitudeOrZero = [&](int column) {
    if (column < 0 || column >= static_cast<int>(fields.size())) return 0.0;
    return FieldNumber(fields[static_cast<std::size_t>(column)]).value_or(0.0);
  };
  for (std::size_t i = 0; i < dataTexts.size(); ++i) {
    if (filterOfRow[i] != taken) continue;
    SplitFields(dataTexts[i], separator, fields);
    const int at = dataLines[i];
    const std::string_view dateText = fields[static_cast<std::size_t>(columns.date)];
    const std::string_view magText = fields[static_cast<std::size_t>(columns.magnitude)];
    const std::optional<double> time = isoDates ? IsoDateTime(dateText) : FieldNumber(dateText);
    if (!time || !std::isfinite(*time)) {
      return fail(at, "column " + curve.timeColumnName + ": \"" + std::string(dateText) +
                          "\" is not " +
                          (isoDates ? "a date and time (YYYY-MM-DD hh:mm:ss)" : "a number"));
    }
    if (EqualsNoCase(magText, "na") || (!magText.empty() && magText.front() == '<')) {
      ++notMeasured;
      continue;
    }
    const std::optional<double> magnitude = FieldNumber(magText);
    if (!magnitude || !std::isfinite(*magnitude)) {
      return fail(at, "column " + curve.brightnessColumnName + ": \"" + std::string(magText) +
                          "\" is not a number");
    }
    curve.time.push_back(*time);
    curve.brightness.push_back(*magnitude);
    curve.line.push_back(at);
    curve.compMag.push_back(magnitudeOrZero(columns.compMag));
    curve.checkMag.push_back(magnitudeOrZero(columns.checkMag));
  }
  if (notMeasured > 0) {
    curve.notes.push_back(
        std::to_string(notMeasured) +
        " rows without a measured magnitude (na, or a fainter-than \"<\") left out");
  }
  return curve;
}

}  // namespace kelvara
