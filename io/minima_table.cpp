/*
 * Reads times of minimum from tables of varied layout, guided by a short text that says which
 * column holds what. ParseMinimaColumns checks that text and fills a MinimaColumns;
 * ParseMinimaTable then drops comments and blank lines, takes the separator from the first line
 * left, resolves the columns to indices and makes one record per row. The first fault ends the
 * reading with one message and no partial list. What the table leaves open, its time standard or
 * its types, is assumed and put into the notes once all rows have been read.
 */
#include "io/minima_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "format/number_from_text.h"
#include "format/text_fields.h"
#include "io/file_error.h"
#include "io/text_file.h"

namespace kelvara {
namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values other
// than EOF, which bytes above 0x7f would be where char is signed.
std::string Lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// The entries of a columns text, each a column's place in MinimaColumns.
struct ColumnEntry {
  const char* key;
  // A pointer to member, so one loop can read or fill whichever text of a MinimaColumns an entry
  // stands for.
  std::string MinimaColumns::*column;
};
// The order fixes the places in the index array and must match the enum in ParseMinimaTable, which
// also takes entry 0 as the time. offset= is missing because it is a number, not a column.
constexpr std::array<ColumnEntry, 6> ColumnEntries = {{
    {"time", &MinimaColumns::time},
    {"error", &MinimaColumns::error},
    {"errorSeconds", &MinimaColumns::errorSeconds},
    {"type", &MinimaColumns::type},
    {"standard", &MinimaColumns::standard},
    {"source", &MinimaColumns::source},
}};

constexpr const char* ColumnsForm =
    "time=, error= or errorSeconds=, type=, standard=, source=, offset= (such as "
    "time=1,error=3,type=2)";

// A table's separator, from its first line: comma, semicolon or tab, else blanks.
enum class Separator { Comma, Semicolon, Tab, Blanks };

// The order of the tests decides when a line holds several candidates: one comma anywhere makes
// the table comma-separated, even if it also has semicolons or tabs.
Separator SeparatorOf(std::string_view line) {
  if (line.find(',') != std::string_view::npos) return Separator::Comma;
  if (line.find(';') != std::string_view::npos) return Separator::Semicolon;
  if (line.find('\t') != std::string_view::npos) return Separator::Tab;
  return Separator::Blanks;
}

// The cells of a line; false for a malformed comma-separated one (a stray quote).
bool SplitCells(std::string_view line, Separator separator, std::vector<std::string>& cells) {
  // Only comma-separated lines know quoting, so only they can be malformed; the other branches
  // always return true.
  if (separator == Separator::Comma) return SplitCsvFields(line, cells);
  cells.clear();
  if (separator == Separator::Blanks) {
    // A run of blanks is one separator and leading blanks are skipped, so "  52068.2   II" gives
    // two cells. No cell can be empty in such a table; a missing value shifts the ones after it.
    std::size_t at = 0;
    while (true) {
      while (at < line.size() && (IsBlank(line[at]) || line[at] == '\r')) ++at;
      if (at == line.size()) return true;
      const std::size_t start = at;
      while (at < line.size() && !IsBlank(line[at]) && line[at] != '\r') ++at;
      cells.emplace_back(line.substr(start, at - start));
    }
  }
  const char mark = separator == Separator::Semicolon ? ';' : '\t';
  while (true) {
    // Here each mark counts: "a;;b" gives three cells with an empty one in the middle, and "a;"
    // gives two. At the last cell end is npos, and substr takes the rest of the line.
    const std::size_t end = line.find(mark);
    cells.emplace_back(Trimmed(line.substr(0, end)));
    if (end == std::string_view::npos) return true;
    line.remove_prefix(end + 1);
  }
}

// A header row that starts with # or % is dropped as well, so its names cannot be used to pick
// columns.
bool IsCommentOrBlank(std::string_view line) {
  const std::string_view text = Trimmed(line);
  return text.empty() || text.front() == '#' || text.front() == '%';
}

// A column as typed: its 1-based number, or nothing for a name.
std::optional<int> ColumnNumber(const std::string& column) {
  // At most 6 digits keeps number within 999999, far from overflow; longer digit strings count as
  // names. So does "-1", since the minus sign is not a digit, while "0" gives 0 and is left to the
  // caller to refuse.
  if (column.empty() || column.size() > 6) return std::nullopt;
  int number = 0;
  for (const char c : column) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

struct TableReading {
  const std::string& fileName;
  const MessageSink& report;

  // Like the optional results, a bool function can use this too: ResolveColumns ignores the
  // nullopt and returns false itself.
  std::nullopt_t Fail(int line, const std::string& text) const {
    if (report) report({fileName + ", line " + std::to_string(line) + ": " + text, fileName, line});
    return std::nullopt;
  }
};

// The index of each given column in the rows (-1 for one not given), from its number or from
// the header row; false after reporting a name the header does not have, or has twice.
bool ResolveColumns(const MinimaColumns& columns, const std::vector<std::string>* header,
                    int headerLine, const TableReading& reading,
                    std::array<int, ColumnEntries.size()>& index) {
  for (std::size_t c = 0; c < ColumnEntries.size(); ++c) {
    const std::string& column = columns.*ColumnEntries[c].column;
    index[c] = -1;
    if (column.empty()) continue;
    // Numbers are tried first, so a column whose heading is itself a short number can be picked by
    // position only.
    if (const std::optional<int> number = ColumnNumber(column)) {
      // From counting from 1 to counting from 0. ParseMinimaColumns has refused 0, which would
      // become -1 here and read as not given.
      index[c] = *number - 1;
      continue;
    }
    int found = -1;
    // header is null only when every given column is a number, and those have left through the
    // continue above.
    for (std::size_t i = 0; header != nullptr && i < header->size(); ++i) {
      // Case does not matter here, so HJD finds hjd. Only the names asked for must be unique;
      // other headings may repeat.
      if (Lowered((*header)[i]) != Lowered(column)) continue;
      if (found >= 0) {
        reading.Fail(headerLine, "the header row has two columns " + Quoted(column) + ".");
        return false;
      }
      found = static_cast<int>(i);
    }
    if (found < 0) {
      reading.Fail(headerLine, std::string("the header row has no column ") + Quoted(column) +
                                   " for " + ColumnEntries[c].key + "=.");
      return false;
    }
    index[c] = found;
  }
  return true;
}

}  // namespace

// Each problem text starts with a verb and leaves the subject to the caller. On success problem is
// not touched.
std::optional<MinimaColumns> ParseMinimaColumns(std::string_view text, std::string& problem) {
  MinimaColumns columns;
  std::vector<std::string> seen;
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view entry = Trimmed(rest.substr(0, comma));
    const std::size_t equals = entry.find('=');
    // Without an equals sign substr takes the whole entry, and the test below refuses it. Only the
    // first equals sign splits, so a value may contain another.
    const std::string key(Trimmed(entry.substr(0, equals)));
    const std::string value = equals == std::string_view::npos
                                  ? std::string()
                                  : std::string(Trimmed(entry.substr(equals + 1)));
    // Also catches an empty text and a trailing comma, since both leave an empty entry.
    if (equals == std::string_view::npos || key.empty() || value.empty()) {
      problem = std::string("takes ") + ColumnsForm + ", not " + Quoted(text);
      return std::nullopt;
    }
    // Keys are remembered as typed because a repeated offset= or a standard= that names a time
    // standard leaves no trace in the column texts.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      problem = "names " + key + "= twice in " + Quoted(text);
      return std::nullopt;
    }
    seen.push_back(key);
    const auto known = std::find_if(ColumnEntries.begin(), ColumnEntries.end(),
                                    [&](const ColumnEntry& e) { return key == e.key; });
    if (key == "offset") {
      const std::optional<double> offset = WholeNumber(value);
      if (!offset) {
        problem = "takes offset= a number of days, not " + Quoted(value);
        return std::nullopt;
      }
      columns.offset = *offset;
    } else if (key == "standard" && TimeStandardFromName(value)) {
      // A value that is itself the name of a time standard holds for all rows, while any other
      // value means a column: standard=hjd-utc against standard=4.
      columns.everyStandard = TimeStandardFromName(value);
    } else if (known != ColumnEntries.end()) {
      // ColumnNumber does not return negative numbers, so this refuses exactly the zeros, such as
      // 0 or 00.
      if (const std::optional<int> number = ColumnNumber(value); number && *number < 1) {
        problem = "counts columns from 1, not " + Quoted(entry);
        return std::nullopt;
      }
      columns.*known->column = value;
    } else {
      problem = std::string("takes ") + ColumnsForm + ", not " + Quoted(entry);
      return std::nullopt;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Tested after the loop because the entries may come in any order.
  if (columns.time.empty()) {
    problem = "needs time= (the column of the times), in " + Quoted(text);
    return std::nullopt;
  }
  // Both would set the same TimedMinimum::error, and the later one would win.
  if (!columns.error.empty() && !columns.errorSeconds.empty()) {
    problem = "takes error= (days) or errorSeconds=, not both";
    return std::nullopt;
  }
  return columns;
}

// Case and surrounding blanks do not matter. The whole text must match, so an empty or longer one
// gives nothing.
std::optional<MinimumType> MinimumTypeFromListText(std::string_view text) {
  const std::string type = Lowered(Trimmed(text));
  for (const char* name : {"i", "p", "1", "pri", "prim", "primary", "min i"}) {
    if (type == name) return MinimumType::Primary;
  }
  for (const char* name : {"ii", "s", "2", "sec", "secondary", "min ii"}) {
    if (type == name) return MinimumType::Secondary;
  }
  return std::nullopt;
}

std::optional<std::vector<TimedMinimum>> ParseMinimaTable(
    std::string_view text, const std::string& fileName, const MinimaColumns& columns,
    TimeStandard assumedStandard, const MessageSink& report, std::vector<std::string>* notes) {
  const TableReading reading{fileName, report};
  // The lines that are neither comments nor blank, with their numbers.
  std::vector<std::pair<int, std::string_view>> lines;
  {
    // Every line is counted, including those dropped, so messages give the line's place in the
    // file.
    LineReader reader{WithoutByteOrderMark(text)};
    std::string_view line;
    int number = 0;
    while (reader.Next(line)) {
      ++number;
      if (!IsCommentOrBlank(line)) lines.emplace_back(number, line);
    }
  }
  if (lines.empty()) return reading.Fail(1, "the file holds no minima.");
  // Decided once for the whole table, so the header row and all data rows must use the same
  // separator.
  const Separator separator = SeparatorOf(lines.front().second);
  std::vector<std::string> cells;

  // The header row: the first line, where a column is named, or where the time is not a number.
  bool named = false;
  // One column given by name is enough to make the first line a header row, even if the others are
  // given by number.
  for (const ColumnEntry& entry : ColumnEntries) {
    const std::string& column = columns.*entry.column;
    named = named || (!column.empty() && !ColumnNumber(column));
  }
  std::vector<std::string> header;
  // Split even when no column is named, because the test below needs the cell of the time.
  if (!SplitCells(lines.front().second, separator, header)) {
    return reading.Fail(lines.front().first, "a stray double quote.");
  }
  std::array<int, ColumnEntries.size()> index;
  if (!ResolveColumns(columns, named ? &header : nullptr, lines.front().first, reading, index)) {
    return std::nullopt;
  }
  std::size_t first = 0;
  if (named) {
    first = 1;
  } else {
    // At least 0, as ParseMinimaColumns insists on time=. With time=1 a first line "HJD,err" is
    // skipped as a header row, while "2452067.9639,0.0002" is read as data; a first line too short
    // to reach the time column is skipped too.
    const int time = index[0];
    if (time >= static_cast<int>(header.size()) ||
        !WholeNumber(header[static_cast<std::size_t>(time)])) {
      first = 1;
    }
  }

  enum { Time, Error, ErrorSeconds, Type, Standard, Source };
  // The highest column in use, counted from 1. For time=1,error=3,type=2 the indices are 0, 2 and
  // 1, so 3 cells are needed; longer rows are fine and their further cells are ignored.
  const std::size_t needed =
      static_cast<std::size_t>(*std::max_element(index.begin(), index.end())) + 1;
  // The time as written, less the offset, on the reduced scale (exact: the offset's reduced
  // value plus the column's).
  const auto reduced = [&](double written) {
    // With an offset of 2450000 a written 2067.9639 becomes 50000 + 2067.9639 = 52067.9639.
    // Reducing the offset first keeps the large full date out of the sum, which would cost digits.
    return columns.offset == 0.0 ? ReducedJulianDate(written)
                                 : ReducedJulianDate(columns.offset) + written;
  };
  std::vector<TimedMinimum> minima;
  for (std::size_t l = first; l < lines.size(); ++l) {
    const auto [number, line] = lines[l];
    if (!SplitCells(line, separator, cells)) return reading.Fail(number, "a stray double quote.");
    if (cells.size() < needed) {
      return reading.Fail(number, std::to_string(cells.size()) + " columns where column " +
                                      std::to_string(needed) + " is read.");
    }
    // Valid only for a column whose index is not -1, so every use for an optional column tests
    // that first.
    const auto cell = [&](int column) -> const std::string& {
      return cells[static_cast<std::size_t>(index[static_cast<std::size_t>(column)])];
    };
    TimedMinimum minimum;
    minimum.line = number;
    const std::optional<double> time = WholeNumber(cell(Time));
    if (!time) return reading.Fail(number, "the time " + Quoted(cell(Time)) + " is not a number.");
    minimum.time = reduced(*time);
    // ParseMinimaColumns allows only one of the two columns, so this loop sets the error at most
    // once. An empty cell means no error.
    for (const int column : {Error, ErrorSeconds}) {
      if (index[static_cast<std::size_t>(column)] < 0 || cell(column).empty()) continue;
      const std::optional<double> error = WholeNumber(cell(column));
      if (!error || *error < 0.0) {
        return reading.Fail(number, "the error " + Quoted(cell(column)) +
                                        (column == Error ? " is not a number of days of 0 or more."
                                                         : " is not a number of seconds of 0 or "
                                                           "more."));
      }
      // Errors are kept in days: 8.4672 s / 86400 = 0.000098 d.
      const double days = column == Error ? *error : *error / SecondsPerDay;
      if (days > 0.0) minimum.error = days;  // an error of 0 says that there is none
    }
    // Without a type column the record keeps its default type, which the note below reports as
    // primary. Where the column is given, an empty cell is a fault, unlike an empty error.
    if (index[Type] >= 0) {
      const std::optional<MinimumType> type = MinimumTypeFromListText(cell(Type));
      if (!type) {
        return reading.Fail(number, "the type " + Quoted(cell(Type)) +
                                        " is none of I, II (or p, s, 1, 2, prim, sec).");
      }
      minimum.type = *type;
    }
    // The standard named for the whole table goes before the caller's assumption, and a standard
    // column replaces either row by row.
    minimum.standard = columns.everyStandard.value_or(assumedStandard);
    if (index[Standard] >= 0) {
      const std::optional<TimeStandard> standard = TimeStandardFromName(cell(Standard));
      if (!standard) {
        return reading.Fail(number, "the time standard " + Quoted(cell(Standard)) +
                                        " is none of hjd-utc, bjd-tdb, jd-utc.");
      }
      minimum.standard = *standard;
    }
    // Without a source column the file's own name, without its directories, tells where a minimum
    // came from. An empty cell in a given column stays empty.
    minimum.source =
        index[Source] >= 0 ? cell(Source) : std::filesystem::path(fileName).filename().string();
    minima.push_back(std::move(minimum));
  }
  // Reached when the only line was taken as a header row. ParseMinimaList returns an empty list in
  // that case; here it is a failure.
  if (minima.empty()) return reading.Fail(lines.front().first, "the file holds no minima.");
  // Notes are added only on success, and the caller may pass null to go without them.
  if (notes != nullptr) {
    const std::string name = std::filesystem::path(fileName).filename().string();
    if (index[Standard] < 0 && !columns.everyStandard) {
      notes->push_back(name + ": the times are taken as " +
                       std::string(TimeStandardName(assumedStandard)) +
                       " (the list does not say: give standard= with the columns)");
    }
    if (index[Type] < 0) {
      notes->push_back(name + ": every minimum is taken as a primary minimum (no type= column)");
    }
  }
  return minima;
}

// A file that cannot be read is reported with its path and no line, and notes stays as it was.
std::optional<std::vector<TimedMinimum>> ReadMinimaTable(const std::filesystem::path& path,
                                                         const MinimaColumns& columns,
                                                         TimeStandard assumedStandard,
                                                         const MessageSink& report,
                                                         std::vector<std::string>* notes) {
  FileContents contents;
  const FileError error = ReadWholeFile(path, contents);
  if (error != FileError::None) {
    if (report) report({FileErrorMessage(error), path.string()});
    return std::nullopt;
  }
  return ParseMinimaTable(contents.Text(), path.string(), columns, assumedStandard, report, notes);
}

}  // namespace kelvara
