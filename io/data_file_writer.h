// Writing the observation table as a data file of 16 columns A..P, the file ReadDataFile reads,
// so that an imported light curve can go the classic way and to other programs. Read back, the
// file gives the same table cell for cell (every number is written with the digits that read
// back as the same double; column I with at least 8 decimals).
//
// The file opens with comment lines (at least two: the program, the table's time standard, the
// target; more for a table of fewer than 8 rows, since the reader finds the data from line 10
// up), each with a comma and unlike a data line. Text cells that begin or end with a blank, or
// hold a comma or a double quote, are written in double quotes with each quote doubled; only in
// the rows that stand in the first ten lines is a comma of a text written as a semicolon (the
// reader counts the commas there to tell data from comments). Lines end in CR LF, as a
// spreadsheet writes them.
#pragma once

#include <filesystem>
#include <string>

#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

// The bytes of the data file of the loaded table; "" for an empty table.
std::string ComposeDataFile(const ProgramState& state);

// Writes the data file at `path` through a temporary file renamed over it (as the results file
// is written). On failure reports "Error!!" and the failure's text (naming `path`) and returns
// false; an empty table is refused with "There is no data to save.".
bool WriteDataFile(const ProgramState& state, const std::filesystem::path& path,
                   const MessageSink& report);

}  // namespace kelvara
