// The question before a save writes over a file: it names what the file is to the user ("Replace
// the minima list sample_minima.csv?"), so that a list, a data file or a light curve the program
// has read is never replaced behind a question that only says the file exists. Every window that
// writes a file the user names (the main window's Save Data As, the light-curve view's Export,
// the O-C window's Save List, Export Table and Export Plot) asks it before writing.
#pragma once

#include <QString>
#include <filesystem>
#include <span>

class QWidget;

namespace kelvara {

// A file the program has read (or written) in this session, and what it is to the user.
struct KnownFile {
  std::filesystem::path path;
  QString kind;  // "observations file", "light curve", "minima list", "results file"
};

// The known file that `target` reaches (compared as files: links and other names of it
// count), or null.
const KnownFile* KnownFileAt(const std::filesystem::path& target, std::span<const KnownFile> known);

// The question to ask before `target` is replaced: "Replace the minima list sample_minima.csv?"
// for a known file, "Replace notes.txt?" for any other file there; empty when there is none to
// replace (a new name). The name shown is the file's name without its directory (a known file's
// own name when `target` is a link to it).
QString ReplaceQuestion(const std::filesystem::path& target, std::span<const KnownFile> known);

// Asks ReplaceQuestion in the program's question box (No the default): true when there is
// nothing to replace or the user said Yes. For a window that is not told the session's files.
bool AskToReplace(QWidget* parent, const std::filesystem::path& target,
                  std::span<const KnownFile> known = {});

}  // namespace kelvara
