// The text of one field of a line: without its surrounding blanks, quoted for a comma-separated
// file, and read back from inside its quotes (as spreadsheets write them).
#pragma once

#include <string>
#include <string_view>

namespace kelvara {

// `text` without the blanks, tabs and carriage returns at either end.
std::string_view Trimmed(std::string_view text);

// A text as one comma-separated field: unchanged, or in double quotes when it holds a comma, a
// double quote, a CR or an LF, each double quote inside doubled.
std::string CsvField(std::string_view text);

// The text of a quoted field's inside with each doubled quote made single.
std::string UnquotedText(std::string_view inside);

}  // namespace kelvara
