/*
 * Reads an AstroImageJ table in two stages: the header line fixes the separator and the column
 * names, then the shared row reader fills the curve from the two columns picked. A column named by
 * the user is looked up as given, and a failed lookup ends the read instead of falling back to a
 * default. Failures go to `report` with an empty result, so the caller gets either a filled curve
 * or nothing.
 */
#include "import/aij_reader.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/text_table.h"

namespace kelvara {
namespace {

// The index of the first of `names` the header has (exactly), or nothing.
std::optional<int> FirstPresent(const std::vector<std::string>& header,
                                std::initializer_list<const char*> names) {
  // The order of `names` outranks the order of the header: for {"JD_UTC", "BJD_TDB"} a header
  // "BJD_TDB, JD_UTC" gives index 1. Of duplicate header names the leftmost wins.
  for (const char* name : names) {
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

const char* TimeColumnOn(TimeStandard standard) {
  switch (standard) {
    case TimeStandard::JdUtc:
      return "JD_UTC";
    case TimeStandard::HjdUtc:
      return "HJD_UTC";
    case TimeStandard::BjdTdb:
      return "BJD_TDB";
  }
  return "";
}

}  // namespace

std::optional<LightCurve> ReadAijFile(const std::filesystem::path& path, const ReadChoices& choices,
                                      const MessageSink& report) {
  FileContents contents;
  std::string_view text;
  if (!ReadTextFile(path, contents, text, report)) return std::nullopt;

  LineReader lines{text};
  std::string_view line;
  int lineNumber = 0;
  while (lines.Next(line)) {
    ++lineNumber;
    if (!Trimmed(line).empty()) break;
  }
  // The loop also ends when the lines run out, so a line still blank here means that no header was
  // found.
  if (Trimmed(line).empty()) {
    ReportReadFailure(report, path, "", 0, "the file is empty");
    return std::nullopt;
  }
  // Tab is tested before comma, so a comma inside a name of a tabbed header does not split it. The
  // rows are split by the same separator.
  const FieldSeparator separator =
      line.find('\t') != std::string_view::npos  ? FieldSeparator{false, '\t'}
      : line.find(',') != std::string_view::npos ? FieldSeparator{false, ','}
                                                 : FieldSeparator{true, ' '};
  std::string problem;
  std::optional<std::vector<std::string>> names = HeaderNames(line, separator, problem);
  if (!names) {
    ReportReadFailure(report, path, LineWhere(lineNumber), lineNumber, problem);
    return std::nullopt;
  }
  LightCurve curve;
  curve.columnNames = std::move(*names);
  // Counted from the curve, since `names` has been moved from.
  const int columns = static_cast<int>(curve.columnNames.size());
  const int headerLine = lineNumber;

  std::optional<int> timeIndex;
  if (!choices.timeColumn.empty()) {
    timeIndex = FindColumn(choices.timeColumn, curve.columnNames, columns, problem);
  } else {
    // The preferred standard's column comes first. With HjdUtc preferred and only JD_UTC and
    // BJD_TDB in the table, the fallback list takes JD_UTC.
    timeIndex = FirstPresent(curve.columnNames, {TimeColumnOn(choices.preferredStandard)});
    if (!timeIndex) {
      timeIndex = FirstPresent(curve.columnNames, {"JD_UTC", "BJD_TDB", "HJD_UTC", "J.D.-2400000"});
    }
    if (!timeIndex) problem = "no time column JD_UTC, HJD_UTC or BJD_TDB: name one";
  }
  if (!timeIndex) {
    ReportReadFailure(report, path, "", 0, "time column: " + problem);
    return std::nullopt;
  }
  std::optional<int> valueIndex;
  if (!choices.brightnessColumn.empty()) {
    valueIndex = FindColumn(choices.brightnessColumn, curve.columnNames, columns, problem);
  } else {
    valueIndex = FirstPresent(curve.columnNames, {"Source_AMag_T1", "rel_flux_T1"});
    if (!valueIndex) problem = "no column Source_AMag_T1 or rel_flux_T1: name one";
  }
  if (!valueIndex) {
    ReportReadFailure(report, path, "", 0, "brightness column: " + problem);
    return std::nullopt;
  }
  curve.timeColumnName =
      ShortPrintableText(curve.columnNames[static_cast<std::size_t>(*timeIndex)]);
  curve.brightnessColumnName =
      ShortPrintableText(curve.columnNames[static_cast<std::size_t>(*valueIndex)]);
  curve.timeStandard = StandardNamedBy(curve.timeColumnName);
  // An explicit kind overrides the name. Otherwise anything without "mag" in its name, in any
  // case, is a flux: Source_AMag_T1 is a magnitude, rel_flux_T1 a flux.
  curve.brightnessIsFlux = choices.brightnessKind == BrightnessKind::Flux ||
                           (choices.brightnessKind == BrightnessKind::FromFile &&
                            !ContainsNoCase(curve.brightnessColumnName, "mag"));

  if (!ReadTimeAndBrightnessRows(text, separator, headerLine + 1, *timeIndex, *valueIndex, curve,
                                 path, report)) {
    return std::nullopt;
  }
  return curve;
}

}  // namespace kelvara
