#include "io/data_file_writer.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "io/save_file.h"

namespace kelvara {
namespace {

constexpr const char* LineEnd = "\r\n";
constexpr int MinimumTimeDecimals = 8;

// The shortest text that reads back as `value` (an exponent where that is shorter).
void AppendNumber(double value, std::string& out) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The shortest fixed-point text that reads back as `value`, with at least `decimals` decimals.
void AppendFixedNumber(double value, int decimals, std::string& out) {
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out += text;
  const std::size_t point = text.find('.');
  const int have = point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
  if (have < decimals) {
    if (point == std::string_view::npos) out += '.';
    out.append(static_cast<std::size_t>(decimals - have), '0');
  }
}

// `headLine`: the row stands in the first ten lines, whose commas the reader counts to find the
// data; a comma in a text there would hide the row, so it is written as a semicolon.
void AppendText(std::string_view text, bool headLine, std::string& out) {
  std::string replaced;
  if (headLine && text.find(',') != std::string_view::npos) {
    replaced.assign(text);
    std::replace(replaced.begin(), replaced.end(), ',', ';');
    text = replaced;
  }
  const bool quote = text.find_first_of(",\"") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.front() == '\t' ||
                                        text.back() == ' ' || text.back() == '\t'));
  if (!quote) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string ComposeDataFile(const ProgramState& state) {
  const ObservationTable& t = state.observations;
  if (t.rowCount < 1) return {};
  std::string text;
  text.reserve(static_cast<std::size_t>(t.rowCount) * 160 + 400);
  // The reader takes the data to begin below the last line of the first ten that is not a data
  // line: a short table needs more comment lines above it.
  const int commentLines = std::max(2, HeadLineCount - t.rowCount);
  text += "# Kelvara data file, times (column I) ";
  text += TimeStandardName(state.timeStandard);
  text += " - 2400000, target ";
  std::string target = state.targetName.empty() ? std::string("unnamed") : state.targetName;
  std::replace(target.begin(), target.end(), ',', ' ');  // the line's commas stay few
  text += target;
  text += LineEnd;
  // Semicolons between the names: a line of 15 commas could pass for a data line; the one comma
  // is needed, since the reader takes a line without commas for a file that is not CSV.
  text +=
      "# columns A-P, night; observer; month-day; UTC date and time; JD_UTC - 2400000; comp; "
      "check; var; time; cycle; phase; V-C; C-K; C-K sd; milliphase; centiphase";
  text += LineEnd;
  for (int i = 2; i < commentLines; ++i) {
    text += "#,";
    text += LineEnd;
  }
  for (int r = 1; r <= t.rowCount; ++r) {
    for (const std::string_view cell : {t.night[r], t.observer[r], t.monthDay[r], t.localTime[r]}) {
      AppendText(cell, commentLines + r <= HeadLineCount, text);
      text += ',';
    }
    for (double value : {t.julianDate[r], t.compMag[r], t.checkMag[r], t.varMag[r]}) {
      AppendNumber(value, text);
      text += ',';
    }
    AppendFixedNumber(t.hjd[r], MinimumTimeDecimals, text);
    text += ',';
    text += std::to_string(t.orbit[r]);
    for (double value : {t.phase[r], t.vMinusC[r], t.cMinusK[r], t.cMinusKStdDev[r],
                         t.milliphase[r], t.centiphase[r]}) {
      text += ',';
      AppendNumber(value, text);
    }
    text += LineEnd;
  }
  return text;
}

bool WriteDataFile(const ProgramState& state, const std::filesystem::path& path,
                   const MessageSink& report) {
  if (state.observations.rowCount < 1) {
    if (report) report({"There is no data to save.", path.string()});
    return false;
  }
  return SaveFileOrReport(path, ComposeDataFile(state), report);
}

}  // namespace kelvara
