// Writing the results file: a header line, then one line per event window of EventTypes 1 and 2,
// every window of EventType 1 first, in window order, then every window of EventType 2.
//
// A line holds the window's night, observer and month-day texts, the EventType label (" I" or
// "II"), and for each method Kwee, Fourier, SI its time of minimum (16 characters, up to 6
// decimals) and error (10 characters, up to 6 decimals), or " na" twice. Fields are joined by
// single commas, lines end in CR LF, and the texts are written byte for byte as the data file
// held them.
#pragma once

#include <filesystem>
#include <string>

#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

inline constexpr const char* ResultsHeader =
    "Night#, Observ., MonthDay, type, Kwee_min, Kwee_err, Fourier_min, Fourier_err, SI_min, "
    "SI_err";

// The exact bytes of the results file for the selection at save time. Only what the last run
// computed is written: an EventType gets lines only if it is checked now and the last run timed
// it, and a method's fields hold numbers only if it is checked now and the last run ran it
// (" na" otherwise). Before any run the file is the header alone.
std::string ComposeResultsFile(const ProgramState& state, const Selection& atSave);

// Writes the results file at `path`, replacing a file of that name, through SaveFileOrReport
// (io/save_file.h): a failed save leaves an earlier file intact and no temporary file behind.
// Returns true on success; on failure reports "Error!!" followed by the text of the failure
// (naming `path`) to `report` and returns false. (The caller keeps the file's name and directory
// in the state.)
bool WriteResultsFile(const ProgramState& state, const std::filesystem::path& path,
                      const Selection& atSave, const MessageSink& report);

// What saving the results under a name would replace.
enum class ReplacedFile {
  Nothing,      // no file of that name, or no regular file (a directory, a pipe, a device)
  ResultsFile,  // an earlier results file: its first line is the results header
  OtherFile,    // any other file (the observations, notes, a file that cannot be read)
};

// Looks at the file `path` names (through a symbolic link) before the results are saved there:
// only a file whose first line is exactly ResultsHeader (ended by CR LF, LF or the end of the
// file) is a results file.
ReplacedFile WhatSavingWouldReplace(const std::filesystem::path& path);

}  // namespace kelvara
