/*
 * Turns a comma-separated table of stars into one batch command line for each usable row.
 * ReadTargetsFile takes the first line that is neither blank nor a # comment as the header, maps
 * its names to entries of kTargetColumns, and hands the later rows to TargetOfRow. That expands
 * the row's file pattern, copies the command's shared options and lays the row's cells over them
 * through the same option table the command line uses. A fault in the file or its header ends the
 * reading, while a fault in a row is recorded and the next row is still read.
 */
#include "app/batch_targets.h"

#include <glob.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "format/text_fields.h"
#include "io/file_error.h"
#include "io/text_file.h"
#include "platform/same_file.h"

namespace kelvara {
namespace {

// The columns of a targets file: each optional one stands for the option of the same name
// (star for --target); epoch and period make --ephemeris together.
struct TargetColumn {
  // Must be lower case, since the header's names are lowered before they are compared with it; it
  // is also the key of the cell in RowCells.
  const char* name;
  const char* option;  // null: read by the targets file itself
  bool required;
};
// The header's columns are held as pointers into this array, so an entry's address is its
// identity. ApplyRow applies the options in this order, whatever the order in the file.
constexpr std::array<TargetColumn, 8> kTargetColumns = {{
    {"file", nullptr, true},
    {"epoch", nullptr, true},
    {"period", nullptr, true},
    {"star", "--target", false},
    {"ra", "--ra", false},
    {"dec", "--dec", false},
    {"eclipse_width", "--eclipse-width", false},
    {"secondary_phase", "--secondary-phase", false},
}};

std::string ColumnNamesText() {
  std::string text;
  for (const TargetColumn& column : kTargetColumns) {
    text += (text.empty() ? "" : ", ") + std::string(column.name);
  }
  return text;
}

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of a UTF-8
// character pass through untouched.
std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The cells of one comma-separated line (quotes as spreadsheets write them), trimmed; nothing
// for a malformed line.
std::optional<std::vector<std::string>> Cells(std::string_view line) {
  std::vector<std::string> cells;
  FieldReader reader(line);
  for (;;) {
    std::string_view field;
    bool quoted = false;
    const FieldReader::Result result = reader.Next(field, quoted);
    if (result == FieldReader::EndOfLine) return cells;
    if (result != FieldReader::Field) return std::nullopt;
    // Trimmed is applied to unquoted cells alone; a quoted one goes through UnquotedText instead.
    cells.emplace_back(quoted ? UnquotedText(field) : std::string(Trimmed(field)));
  }
}

// Whether a required column may be left out: the ephemeris, where the command finds it from
// each target's light curve.
bool MayLeaveOut(const TargetColumn& column, bool findEphemeris) {
  // A string_view, so that the comparisons below look at the characters and not at the addresses
  // of two literals.
  const std::string_view name = column.name;
  return findEphemeris && (name == "epoch" || name == "period");
}

// The header's columns: for each column of the file, its entry in kTargetColumns; nothing with
// `problem` set for a column not known, one given twice or a required one missing.
std::optional<std::vector<const TargetColumn*>> HeaderColumns(const std::vector<std::string>& names,
                                                              bool findEphemeris,
                                                              std::string& problem) {
  std::vector<const TargetColumn*> columns;
  for (const std::string& name : names) {
    const auto known =
        std::find_if(kTargetColumns.begin(), kTargetColumns.end(),
                     [&](const TargetColumn& column) { return Lowercase(name) == column.name; });
    if (known == kTargetColumns.end()) {
      problem = "the header's column '" + name + "' is not one of " + ColumnNamesText();
      return std::nullopt;
    }
    // Refusing the column here is what lets ApplyRow use the result of FindBatchOption for a
    // column's option without testing it for null.
    if (known->option != nullptr && FindBatchOption(known->option) == nullptr) {
      problem = std::string("the column ") + known->name + " needs the option " + known->option +
                ", which this kelvara-batch does not have";
      return std::nullopt;
    }
    // Compares entries, not spellings, so "RA" and "ra" in one header count as the same column
    // given twice.
    if (std::find(columns.begin(), columns.end(), &*known) != columns.end()) {
      problem = std::string("the header names the column ") + known->name + " twice";
      return std::nullopt;
    }
    columns.push_back(&*known);
  }
  for (const TargetColumn& column : kTargetColumns) {
    if (column.required && !MayLeaveOut(column, findEphemeris) &&
        std::find(columns.begin(), columns.end(), &column) == columns.end()) {
      problem = "the header names no column " + std::string(column.name) + " (it needs file, " +
                "epoch and period; it may have " + ColumnNamesText() + ")";
      return std::nullopt;
    }
  }
  return columns;
}

// What a row gives, cell by column.
using RowCells = std::map<std::string, std::string>;

// "column ra takes degrees ..." from the option's "--ra takes degrees ...".
std::string AsColumnProblem(const TargetColumn& column, const std::string& problem) {
  // The option's name is cut off only where the message starts with it and a space; any other
  // message is kept whole after the column's name and a colon.
  const std::string lead = std::string(column.option) + " ";
  if (problem.starts_with(lead)) {
    return std::string("column ") + column.name + " " + problem.substr(lead.size());
  }
  return std::string("column ") + column.name + ": " + problem;
}

// The row's options applied over the command's; false with `problem` set.
bool ApplyRow(const RowCells& cells, BatchCommandLine& line, std::string& problem) {
  // A column the header lacks and a cell left empty both read as empty text, so the code below
  // treats them alike.
  const auto textOf = [&cells](const char* name) {
    const auto found = cells.find(name);
    return found == cells.end() ? std::string() : found->second;
  };
  const std::string epoch = textOf("epoch");
  const std::string period = textOf("period");
  // With --find-ephemeris a row without an ephemeris has its own found from its light curve.
  const bool found = line.findEphemeris && epoch.empty() && period.empty();
  // A row with only one of the two values is not taken as one to be found, even with
  // --find-ephemeris: an epoch of 2455000.5 alone goes to the option as "2455000.5,". The option's
  // own message is replaced, because the user typed two columns and not that joined text.
  if (!found && !FindBatchOption("--ephemeris")->apply(epoch + "," + period, line, problem)) {
    problem =
        "columns epoch and period take a Julian date and a period of more than 0 days, "
        "not '" +
        epoch + "' and '" + period + "'";
    return false;
  }
  for (const TargetColumn& column : kTargetColumns) {
    const auto cell = cells.find(column.name);
    // An empty cell leaves the value the command gave for all targets in force.
    if (column.option == nullptr || cell == cells.end() || cell->second.empty()) continue;
    if (!FindBatchOption(column.option)->apply(cell->second, line, problem)) {
      problem = AsColumnProblem(column, problem);
      return false;
    }
  }
  // Has to follow the loop, because ra and dec arrive by separate columns and the pair can be
  // judged only once both have been applied.
  if (!PairCoordinates(line, problem)) {
    problem = "columns ra and dec go together";
    return false;
  }
  return true;
}

// `directory` with the characters glob(3) would read as a pattern each preceded by '\'.
std::string LiteralForGlob(const std::string& directory) {
  // For example, "run[1]" becomes "run\[1\]", which matches the directory of that very name and
  // not one called "run1".
  std::string literal;
  for (char c : directory) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') literal += '\\';
    literal += c;
  }
  return literal;
}

// The target of one row, or why it cannot be one.
std::optional<BatchTarget> TargetOfRow(const RowCells& cells, int lineNumber,
                                       const std::filesystem::path& directory,
                                       const std::filesystem::path& typedDirectory,
                                       const std::filesystem::path& targetsFile,
                                       const BatchCommandLine& common, std::string& problem) {
  // The lookup cannot throw: HeaderColumns insists on a file column, and ReadTargetsFile enters a
  // cell, perhaps an empty one, for each column of the header.
  const std::string& pattern = cells.at("file");
  if (pattern.empty()) {
    problem = "the row names no file";
    return std::nullopt;
  }
  std::vector<std::filesystem::path> matches = MatchingFiles(directory, pattern);
  // The targets file is no target's light curve, whatever pattern matches it.
  std::erase_if(matches,
                [&](const std::filesystem::path& match) { return SameFile(match, targetsFile); });
  // Tested after the targets file is taken out, so a pattern that matches nothing else is reported
  // as matching no file.
  if (matches.empty()) {
    problem = "no file matches '" + pattern + "'";
    return std::nullopt;
  }
  BatchTarget target;
  target.line = lineNumber;
  // A copy for each row, so that one star's options do not carry over to the next.
  target.commandLine = common;
  BatchCommandLine& line = target.commandLine;
  // With the targets file typed as "lists/t.csv" and the pattern "a*.csv", a match
  // "/obs/lists/a1.csv" is shown as "lists/a1.csv". lexically_relative works on the text of the
  // paths alone, without following links. A pattern typed as an absolute path keeps its matches as
  // they are.
  for (const std::filesystem::path& match : matches) {
    // As the user would type it: the targets file's directory as typed, then the match.
    const std::filesystem::path shown =
        match.is_absolute() && std::filesystem::path(pattern).is_relative()
            ? typedDirectory / match.lexically_relative(directory)
            : match;
    line.dataFiles.push_back(shown.string());
  }
  // The list is not empty here and is in byte order, so the first file, which may also name the
  // output, does not depend on the order in the directory.
  line.dataFile = line.dataFiles.front();
  if (!ApplyRow(cells, line, problem)) return std::nullopt;
  const auto star = cells.find("star");
  // Without a usable star name the results are named after the first data file: "nights/sky.csv"
  // gives "sky".
  target.outputName = SafeFileName(star == cells.end() ? std::string() : star->second);
  if (target.outputName.empty()) {
    target.outputName = std::filesystem::path(line.dataFile).stem().string();
  }
  if (target.outputName.empty()) {
    problem = "the row gives no name to write its results by";
    return std::nullopt;
  }
  return target;
}

}  // namespace

// A run of characters outside the kept set becomes one underscore: "V* RW Tau/b" gives
// "V_RW_Tau_b". The bytes of a non-ASCII character fall in such a run too. An underscore already
// in the name is kept and ends the run.
std::string SafeFileName(const std::string& name) {
  std::string safe;
  bool inRun = false;
  for (char c : name) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '+' || c == '_';
    if (kept) {
      safe += c;
      inRun = false;
    } else if (!inRun) {
      safe += '_';
      inRun = true;
    }
  }
  // Dropping leading dots and underscores means the name is never "." or ".." nor a hidden file;
  // "../x" gives "x". A name with nothing else in it gives empty text, which the caller must
  // handle.
  const std::size_t first = safe.find_first_not_of("_.");
  if (first == std::string::npos) return {};
  safe.erase(0, first);
  safe.erase(safe.find_last_not_of('_') + 1);
  return safe;
}

std::vector<std::filesystem::path> MatchingFiles(const std::filesystem::path& directory,
                                                 const std::string& pattern) {
  // Only the user's pattern is read as a pattern; the directory in front of it is escaped.
  const std::string whole = std::filesystem::path(pattern).is_absolute()
                                ? pattern
                                : LiteralForGlob(directory.string()) + "/" + pattern;
  // Zeroed so that the globfree below has a valid structure to work on even when glob finds
  // nothing or fails.
  glob_t found{};
  std::vector<std::filesystem::path> files;
  // No GLOB_BRACE, GLOB_TILDE or command of any kind: the pattern's * ? [...] only, and its
  // backslashes.
  if (glob(whole.c_str(), GLOB_NOSORT, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      std::error_code error;
      // The overload with an error code does not throw. A path that cannot be examined, such as a
      // dangling link, counts as no directory and stays in the list.
      if (!std::filesystem::is_directory(found.gl_pathv[i], error)) {
        files.emplace_back(found.gl_pathv[i]);
      }
    }
  }
  globfree(&found);
  // Byte order: the same on every machine, whatever its locale.
  std::sort(files.begin(), files.end(),
            [](const std::filesystem::path& a, const std::filesystem::path& b) {
              return a.native() < b.native();
            });
  return files;
}

std::optional<TargetsFile> ReadTargetsFile(const std::string& typed,
                                           const std::filesystem::path& startDirectory,
                                           const BatchCommandLine& common, std::string& problem) {
  // An absolute `typed` replaces startDirectory altogether, by the rule of the path's / operator.
  const std::filesystem::path path = startDirectory / typed;
  FileContents contents;
  if (const FileError error = ReadWholeFile(path, contents); error != FileError::None) {
    const std::string_view reason = FileErrorText(error);
    problem = typed + ": " + (reason.empty() ? "the file cannot be read" : std::string(reason));
    return std::nullopt;
  }
  // A byte order mark left in place would stick to the first column's name and make it unknown.
  LineReader lines{WithoutByteOrderMark(contents.Text())};
  std::string_view text;
  int lineNumber = 0;
  std::optional<std::vector<const TargetColumn*>> columns;
  TargetsFile targets;
  const std::filesystem::path directory = path.parent_path();
  const std::filesystem::path typedDirectory = std::filesystem::path(typed).parent_path();
  BatchCommandLine rowCommon = common;
  // TargetOfRow appends its matches to this list, so files left from the command would be joined
  // to each star's own.
  rowCommon.dataFiles.clear();
  while (lines.Next(text)) {
    // Counted before blank and comment lines are skipped, so the number in a message is the one an
    // editor shows.
    ++lineNumber;
    const std::string_view trimmed = Trimmed(text);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const std::optional<std::vector<std::string>> cells = Cells(text);
    const std::string where = typed + ":" + std::to_string(lineNumber) + ": ";
    if (!columns) {
      if (cells) columns = HeaderColumns(*cells, common.findEphemeris, problem);
      if (!cells) problem = "the header is not a line of comma-separated names";
      if (!columns) {
        problem = where + problem;
        return std::nullopt;
      }
      continue;
    }
    // Only a row longer than the header is refused; a shorter one has its missing cells filled
    // with empty text below. With five columns and three cells, the last two read as empty.
    if (!cells || cells->size() > columns->size()) {
      targets.rowProblems.push_back(
          where + (cells ? "the row has " + std::to_string(cells->size()) + " cells, the header " +
                               std::to_string(columns->size())
                         : std::string("the row is not a line of comma-separated cells")));
      continue;
    }
    RowCells row;
    for (std::size_t c = 0; c < columns->size(); ++c) {
      row[(*columns)[c]->name] = c < cells->size() ? (*cells)[c] : std::string();
    }
    std::string rowProblem;
    std::optional<BatchTarget> target =
        TargetOfRow(row, lineNumber, directory, typedDirectory, path, rowCommon, rowProblem);
    if (target) {
      targets.targets.push_back(std::move(*target));
    } else {
      targets.rowProblems.push_back(where + rowProblem);
    }
  }
  // Reached when the file is empty or holds only blank and comment lines. A header without rows is
  // no failure here: it returns with no targets and no row problems.
  if (!columns) {
    problem = typed + ": the file has no header (file,epoch,period,...)";
    return std::nullopt;
  }
  return targets;
}

}  // namespace kelvara
