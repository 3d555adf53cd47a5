/*
 * Turns a parsed command line into jobs ready to run. MakeBatchJob builds one job: it resolves the
 * typed names against the start directory, copies the choices with their defaults filled in and,
 * for an import, attaches a loader. With several outputs to name by file, FileUnits splits the
 * command line into one unit per file, and MakeBatchFilesOf passes each unit through MakeBatchJob,
 * then replaces its output paths by paths in the directories. The clash check comes last, because
 * it needs the paths of all the jobs. Each resolved path is also stored beside its typed form in
 * typedNames, so that messages can show what was typed.
 */
#include "app/batch_jobs.h"

#include <unordered_map>
#include <utility>

#include "app/file_clashes.h"
#include "import/import_light_curve.h"
#include "platform/machine_threads.h"

namespace kelvara {
namespace {

// The file a note of a stitched import is about: the target's file whose name begins it
// ("s15.fits: 3 rows ..."), else the first file.
const std::filesystem::path& FileOfNote(const std::string& note,
                                        const std::vector<std::filesystem::path>& paths) {
  // The ": " is part of the match, so a file "s1" does not claim a note beginning "s15: ". Of two
  // files with the same name in different directories the first is taken. `paths` must not be
  // empty, since the fallback is its front.
  for (const std::filesystem::path& path : paths) {
    if (note.starts_with(path.filename().string() + ": ")) return path;
  }
  return paths.front();
}

// The loader of an import of `paths`, one star's files: its notes (a filter taken, rows left out)
// go to standard error with the messages, each naming its file.
ObservationLoader ImportLoader(const BatchCommandLine& line,
                               const std::optional<Ephemeris>& ephemeris,
                               std::vector<std::filesystem::path> paths) {
  // Works on a copy of the settings, as the command line is const. The format is dereferenced
  // unchecked: call this only when importFormat is set.
  ImportSettings settings = line.import;
  settings.format = *line.importFormat;
  settings.ephemeris = ephemeris;
  // The search on the job's threads (0: the machine's), unless its command chose.
  if (settings.findEphemeris && settings.findEphemeris->threads == 0) {
    // A count that is already set stays, such as the 1 that MakeBatchFilesOf gives each of several
    // units.
    settings.findEphemeris->threads = line.threadCount;
  }
  // The loader holds its own settings and paths, so it can run after the command line is gone.
  return [settings, paths = std::move(paths)](ProgramState& state, const MessageSink& report) {
    std::vector<std::string> notes;
    const bool imported = ImportLightCurve(state, paths, settings, report, &notes);
    // Notes are passed on after a failed import too, before its result is returned.
    for (const std::string& note : notes) {
      const std::filesystem::path& file = FileOfNote(note, paths);
      const std::string named = file.filename().string() + ": ";
      // The name is added only where it is missing: "3 rows left out" becomes "s15.fits: 3 rows
      // left out", while a note that already starts with "s15.fits: " is unchanged.
      report({note.starts_with(named) ? note : named + note, file.string()});
    }
    return imported;
  };
}

}  // namespace

std::filesystem::path Resolved(const std::filesystem::path& startDirectory,
                               const std::string& typed) {
  // Without this test an option not given would resolve to the start directory itself, and the
  // empty() tests that mean "not asked for" would fail. An absolute name replaces the start
  // directory in the join below.
  if (typed.empty()) return {};
  return startDirectory / typed;
}

BatchJob MakeBatchJob(const BatchCommandLine& line, std::span<const std::string> dataFiles,
                      const std::filesystem::path& startDirectory) {
  BatchJob job;
  const std::string firstFile = dataFiles.empty() ? std::string() : dataFiles.front();
  job.dataFile = Resolved(startDirectory, firstFile);
  job.typedNames.emplace_back(job.dataFile, firstFile);
  // Further files of an import are one star's, stitched with the first.
  for (std::size_t k = 1; k < dataFiles.size() && line.importFormat; ++k) {
    job.moreDataFiles.push_back(Resolved(startDirectory, dataFiles[k]));
    job.typedNames.emplace_back(job.moreDataFiles.back(), dataFiles[k]);
  }
  job.threadCount = line.threadCount;
  job.selection = line.selection;
  job.phaseWindows = ReadPhaseWindows(line.phaseTexts);
  job.phaseWindowsGiven = line.phaseTyped;
  job.windowChoice = MakeWindowChoice(line);
  job.secondaryPhaseGiven = line.secondaryPhase.has_value();
  // The found ephemeris's lines go where the results do not.
  job.foundLinesToMessages = line.outputFile.empty();
  job.ephemeris = line.ephemeris;
  job.minimaFile = Resolved(startDirectory, line.minimaFile);
  job.typedNames.emplace_back(job.minimaFile, line.minimaFile);
  job.minimaColumns = line.minimaColumns;
  job.fitModels = line.fitModels;
  job.fitOptions.errors = line.errors.value_or(oc::ErrorMethod::Mcmc);
  job.fitOptions.sampler.seed = line.seed.value_or(job.fitOptions.sampler.seed);
  // The sampler's threads change no digit of its chain.
  job.fitOptions.sampler.threads = line.threadCount > 0 ? line.threadCount : MachineThreads();
  job.fitOptions.binaryMass = line.binaryMass.value_or(0.0);
  job.fitOptions.inclinationDegrees = line.inclination.value_or(90.0);
  job.fitOptions.fitInclination = line.fitInclination;
  // The chain is kept only when there is a file to write it to; FinishOc takes its samples from
  // the fit.
  job.fitOptions.keepChain = !line.chainFile.empty();
  // Each entry of the table pairs a member of the command line with a member of the job, so an
  // output added to BatchOutputs is resolved here with no further code.
  for (const BatchOutput& output : BatchOutputs()) {
    const std::string& typed = line.*output.typed;
    job.*output.path = Resolved(startDirectory, typed);
    job.typedNames.emplace_back(job.*output.path, typed);
  }
  if (line.importFormat) {
    // The epoch is on the standard of the imported table.
    if (job.ephemeris) job.ephemeris->standard = line.import.outputStandard;
    std::vector<std::filesystem::path> paths = {job.dataFile};
    paths.insert(paths.end(), job.moreDataFiles.begin(), job.moreDataFiles.end());
    // The loader copies the ephemeris, so its standard must be set before this call.
    job.load = ImportLoader(line, job.ephemeris, std::move(paths));
  }
  job.verbose = line.verbose;
  return job;
}

BatchJob MakeBatchJob(const BatchCommandLine& line, const std::filesystem::path& startDirectory) {
  // The single name is viewed in place as a list of one, so both forms of command line take the
  // same path.
  if (line.dataFiles.empty()) return MakeBatchJob(line, {&line.dataFile, 1}, startDirectory);
  return MakeBatchJob(line, line.dataFiles, startDirectory);
}

std::vector<OutputUnit> FileUnits(const BatchCommandLine& line) {
  BatchCommandLine common = line;
  // The list is emptied before the units copy the line: with 4000 files, full copies would hold
  // 4000 x 4000 = 16 million names.
  common.dataFiles.clear();
  std::vector<OutputUnit> units;
  units.reserve(line.dataFiles.size());
  for (const std::string& typed : line.dataFiles) {
    // Only the last extension goes: "a/sky.csv" gives "sky", "sky.v2.csv" gives "sky.v2".
    // Directories are dropped, so "a/sky.csv" and "b/sky.dat" get the same name, which
    // MakeBatchFilesOf refuses.
    OutputUnit unit{std::filesystem::path(typed).stem().string(), common, "'" + typed + "'"};
    unit.line.dataFile = typed;
    unit.line.dataFiles = {typed};
    units.push_back(std::move(unit));
  }
  return units;
}

std::optional<std::vector<BatchFile>> MakeBatchFilesOf(std::vector<OutputUnit> units,
                                                       const BatchCommandLine& line,
                                                       const std::filesystem::path& startDirectory,
                                                       std::string& problem, bool* overAnInput) {
  const std::filesystem::path targetsFile = Resolved(startDirectory, line.targetsFile);
  std::vector<BatchFile> files;
  files.reserve(units.size());
  // The values point into `units`, which must not grow or be reordered while the loop runs.
  std::unordered_map<std::string, const std::string*> whereByName;
  for (OutputUnit& unit : units) {
    const std::string& name = unit.name;
    // A repeated name leaves the first entry in place, so `seen` leads to the earlier unit and the
    // message can name both.
    const auto [seen, isNew] = whereByName.emplace(name, &unit.where);
    if (!isNew || name.empty()) {
      problem = name.empty() ? unit.where + " has no file name to name its results by"
                             : *seen->second + " and " + unit.where + " would both write " + name +
                                   ".results.csv";
      return std::nullopt;
    }
    // The units are timed side by side, each searched on one thread.
    if (unit.line.import.findEphemeris && units.size() > 1) {
      // This must precede MakeBatchJob, whose loader copies the settings. A single unit keeps its
      // own count.
      unit.line.import.findEphemeris->threads = 1;
    }
    BatchFile file{MakeBatchJob(unit.line, unit.line.dataFiles, startDirectory),
                   unit.line.dataFile};
    file.job.everyMessageNamesTheDataFile = true;
    file.job.foundLinesToMessages = true;  // the results go to files, the lines with the messages
    file.job.targetsFile = targetsFile;
    file.job.typedNames.emplace_back(targetsFile, line.targetsFile);
    // Replaces the paths MakeBatchJob took from the one-file options; an output with no directory
    // is cleared, so that the units do not share one file.
    for (const BatchOutput& output : BatchOutputs()) {
      const std::string& directory =
          output.directory != nullptr ? line.*output.directory : std::string();
      if (directory.empty()) {
        (file.job.*output.path).clear();
        continue;
      }
      // The messages name the file in the directory as typed ("out/sky-1.results.csv").
      const std::filesystem::path resolved = Resolved(startDirectory, directory);
      file.job.typedNames.emplace_back(resolved, directory);
      // The suffix is appended rather than swapped for an extension, so dots in the name survive:
      // "sky.v2" gives "sky.v2.results.csv".
      file.job.*output.path = resolved / (name + std::string(output.perFileSuffix));
    }
    files.push_back(std::move(file));
  }
  // Checked once over the finished list, since an output may collide with a file of a later unit.
  if (const std::optional<FileClash> clash = FindFileClash(files)) {
    problem = clash->problem;
    if (overAnInput != nullptr) *overAnInput = clash->overAnInput;
    return std::nullopt;
  }
  return files;
}

std::optional<std::vector<BatchFile>> MakeBatchFiles(const BatchCommandLine& line,
                                                     const std::filesystem::path& startDirectory,
                                                     std::string& problem, bool* overAnInput) {
  return MakeBatchFilesOf(FileUnits(line), line, startDirectory, problem, overAnInput);
}

}  // namespace kelvara
