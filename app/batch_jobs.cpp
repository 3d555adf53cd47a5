#include "app/batch_jobs.h"

#include <unordered_map>
#include <utility>

#include "app/file_clashes.h"
#include "import/import_light_curve.h"

namespace kelvara {

std::filesystem::path Resolved(const std::filesystem::path& startDirectory,
                               const std::string& typed) {
  if (typed.empty()) return {};
  return startDirectory / typed;
}

BatchJob MakeBatchJob(const BatchCommandLine& line, const std::string& dataFile,
                      const std::filesystem::path& startDirectory) {
  BatchJob job;
  job.dataFile = Resolved(startDirectory, dataFile);
  job.typedNames.emplace_back(job.dataFile, dataFile);
  job.threadCount = line.threadCount;
  job.selection = line.selection;
  job.phaseWindows = ReadPhaseWindows(line.phaseTexts);
  job.ephemeris = line.ephemeris;
  job.minimaFile = Resolved(startDirectory, line.minimaFile);
  job.typedNames.emplace_back(job.minimaFile, line.minimaFile);
  job.fit = line.fit;
  for (const BatchOutput& output : BatchOutputs()) {
    const std::string& typed = line.*output.typed;
    job.*output.path = Resolved(startDirectory, typed);
    job.typedNames.emplace_back(job.*output.path, typed);
  }
  if (line.importFormat) {
    ImportSettings settings = line.import;
    settings.format = *line.importFormat;
    // The epoch is on the standard of the imported table.
    job.ephemeris->standard = settings.outputStandard;
    settings.ephemeris = job.ephemeris;
    const std::filesystem::path path = job.dataFile;
    // The import's notes (a filter taken, rows left out) go to standard error with the messages.
    job.load = [settings, path](ProgramState& state, const MessageSink& report) {
      std::vector<std::string> notes;
      const bool imported = ImportLightCurve(state, path, settings, report, &notes);
      for (const std::string& note : notes) {
        report({path.filename().string() + ": " + note, path.string()});
      }
      return imported;
    };
  }
  job.verbose = line.verbose;
  return job;
}

BatchJob MakeBatchJob(const BatchCommandLine& line, const std::filesystem::path& startDirectory) {
  return MakeBatchJob(line, line.dataFile, startDirectory);
}

std::optional<std::vector<BatchFile>> MakeBatchFiles(const BatchCommandLine& line,
                                                     const std::filesystem::path& startDirectory,
                                                     std::string& problem, bool* overAnInput) {
  std::vector<BatchFile> files;
  files.reserve(line.dataFiles.size());
  std::unordered_map<std::string, const std::string*> typedByName;
  for (const std::string& typed : line.dataFiles) {
    const std::string name = std::filesystem::path(typed).stem().string();
    const auto [seen, isNew] = typedByName.emplace(name, &typed);
    if (!isNew || name.empty()) {
      problem = name.empty() ? "'" + typed + "' has no file name to name its results by"
                             : "'" + *seen->second + "' and '" + typed + "' would both write " +
                                   name + ".results.csv";
      return std::nullopt;
    }
    BatchFile file{MakeBatchJob(line, typed, startDirectory), typed};
    file.job.everyMessageNamesTheDataFile = true;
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
      file.job.*output.path = resolved / (name + std::string(output.perFileSuffix));
    }
    files.push_back(std::move(file));
  }
  if (const std::optional<FileClash> clash = FindFileClash(files)) {
    problem = clash->problem;
    if (overAnInput != nullptr) *overAnInput = clash->overAnInput;
    return std::nullopt;
  }
  return files;
}

}  // namespace kelvara
