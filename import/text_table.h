// The pieces the text readers of import/ share: splitting a line into fields, and finding a
// column that the user named by its 1-based number or its header name. The readers take their
// text helpers from here too: Trimmed (format/text_fields.h) and FieldNumber, a field read as a
// number ("." as the decimal point whatever the locale; format/number_from_text.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// fields do not exist; with a character, "a,,b" has an empty second field.
void SplitFields(std::string_view line, FieldSeparator separator,
                 std::vector<std::string_view>& fields);

// Which column a choice names: "3" is the third (1-based), any other text a header name
// (exactly, else ignoring case). Returns the 0-based index, or nothing with `problem` set to
// the user's description ("no column "MAG"", "column 7 does not exist").
std::optional<int> FindColumn(const std::string& choice, const std::vector<std::string>& names,
                              int fieldCount, std::string& problem);

// "a, b, c" (for messages that list the columns there are).
std::string JoinedNames(const std::vector<std::string>& names);

// The text starts with `prefix`, ignoring the case of ASCII letters.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Failures and the file's text, as every reader of import/ reports them.

// Reports "NAME, WHERE: WHAT" ("NAME: WHAT" when `where` is empty), NAME the file's name, with
// the file's path and `line` in the message, and returns false.
bool ReportReadFailure(const MessageSink& report, const std::filesystem::path& path,
                       const std::string& where, int line, const std::string& what);

// "line N".
std::string LineWhere(int line);

// Reads the whole file as text (without a UTF-8 byte-order mark); on failure reports it.
bool ReadTextFile(const std::filesystem::path& path, FileContents& contents, std::string_view& text,
                  const MessageSink& report);

// Reads the rows of a table from line `firstDataLine` on into `curve` (its column names set
// already): the time and brightness of each, `#` lines and blank lines skipped. A row with too
// few fields or a field that is not a number is refused with its line and column; a "nan" or
// "inf" time or brightness leaves the row out, counted in a note. False after a refusal.
bool ReadTimeAndBrightnessRows(std::string_view text, FieldSeparator separator, int firstDataLine,
                               int timeIndex, int valueIndex, LightCurve& curve,
                               const std::filesystem::path& path, const MessageSink& report);

// The text contains `word`, ignoring the case of ASCII letters.
bool ContainsNoCase(std::string_view text, std::string_view word);

}  // namespace kelvara
