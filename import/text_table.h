// The pieces the text readers of import/ share: splitting a line into fields, and finding a
// column that the user named by its 1-based number or its header name. The readers take their
// text helpers from here too: Trimmed (format/text_fields.h) and FieldNumber, a field read as a
// number ("." as the decimal point whatever the locale; format/number_from_text.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/message_text.h"
#include "format/number_from_text.h"
#include "format/text_fields.h"
#include "import/light_curve.h"
#include "io/text_file.h"
#include "methods/message_sink.h"

namespace kelvara {

// How the fields of a line are separated: runs of blanks and tabs, or one character.
struct FieldSeparator {
  bool whitespace = true;
  char character = ',';
};

// The fields of `line`, each without surrounding blanks. With a whitespace separator, empty
// fields do not exist; with a character, "a,,b" has an empty second field. At most `most`
// fields are taken: a reader that needs the first few of a line of millions keeps a few.
void SplitFields(std::string_view line, FieldSeparator separator,
                 std::vector<std::string_view>& fields,
                 std::size_t most = std::numeric_limits<std::size_t>::max());

// The most columns a header row may name: a light-curve table has some dozens, AstroImageJ's a
// few hundred; a line of millions of separators is no header (and its names would take some
// fifty bytes each).
inline constexpr std::size_t MaxHeaderColumns = 16384;

// The names of the header row `line`, or nothing with `problem` set when it has more than
// MaxHeaderColumns fields.
std::optional<std::vector<std::string>> HeaderNames(std::string_view line, FieldSeparator separator,
                                                    std::string& problem);

// Which column a choice names: "3" is the third (1-based), any other text a header name
// (exactly, else ignoring case). Returns the 0-based index, or nothing with `problem` set to
// the user's description ("no column "MAG"", "column 7 does not exist").
std::optional<int> FindColumn(const std::string& choice, const std::vector<std::string>& names,
                              int fieldCount, std::string& problem);

// "a, b, c" (for messages that list the columns there are): each name printable and cut as a
// quoted cell is, at most 30 of them ("..., and 470 more").
std::string JoinedNames(const std::vector<std::string>& names);

// The text starts with `prefix`, ignoring the case of ASCII letters.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Failures and the file's text, as every reader of import/ reports them.

// Reports "NAME, WHERE: WHAT" ("NAME: WHAT" when `where` is empty), NAME the file's name (as
// printable text: format/message_text.h), with the file's path and `line` in the message, and
// returns false. WHAT quotes what it read with QuotedCell.
bool ReportReadFailure(const MessageSink& report, const std::filesystem::path& path,
                       const std::string& where, int line, const std::string& what);

// "line N".
std::string LineWhere(int line);

// Reads the whole file as text (without a UTF-8 byte-order mark); on failure reports it as the
// data-file reader does, "Error!!" and the failure's text ("Error!!Error: File not found."),
// naming the file.
bool ReadTextFile(const std::filesystem::path& path, FileContents& contents, std::string_view& text,
                  const MessageSink& report);

// Reads the rows of a table from line `firstDataLine` on into `curve` (its column names set
// already): the time and brightness of each, `#` lines and blank lines skipped. A row with too
// few fields or a field that is not a number is refused with its line and column; a "nan" or
// "inf" time or brightness leaves the row out, counted in a note. False after a refusal.
bool ReadTimeAndBrightnessRows(std::string_view text, FieldSeparator separator, int firstDataLine,
                               int timeIndex, int valueIndex, LightCurve& curve,
                               const std::filesystem::path& path, const MessageSink& report);

// A field that is a number written with a decimal comma ("58739,90981790"), with the comma made
// a point; else nothing.
std::optional<std::string> WithDecimalPoint(std::string_view field);

// "\"11,6\" is not a number", adding for a decimal comma ": it has a decimal comma, and Kelvara
// reads numbers with a decimal point (\"11.6\")".
std::string NotANumberText(std::string_view field);

// The text contains `word`, ignoring the case of ASCII letters.
bool ContainsNoCase(std::string_view text, std::string_view word);

}  // namespace kelvara
