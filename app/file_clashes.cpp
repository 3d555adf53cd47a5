#include "app/file_clashes.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/batch_options.h"
#include "platform/same_file.h"

namespace kelvara {
namespace {

// One name of the call: an output or an input of one file's job, with what it reaches.
struct NamedFile {
  const BatchFile* file = nullptr;
  const BatchOutput* output = nullptr;  // or
  const BatchInput* input = nullptr;
  std::filesystem::path path;
  FileIdentity identity;
};

std::string Typed(const NamedFile& named) {
  return TypedName(named.file->job, named.path.string());
}

// "-o", or "'a.csv': -o" when the call has several files.
std::string OptionOf(const NamedFile& named) {
  const std::string option(named.output->option);
  if (!named.file->job.everyMessageNamesTheDataFile) return option;
  return "'" + named.file->shownName + "': " + option;
}

// "the results", or "the results of a.csv" when the call has several files.
std::string WhatOf(const NamedFile& output) {
  std::string what = "the " + std::string(output.output->what);
  if (output.file->job.everyMessageNamesTheDataFile) what += " of " + output.file->shownName;
  return what;
}

FileClash OverAnInput(const NamedFile& output, const NamedFile& input) {
  return {true, Typed(output) + ": this is " + std::string(input.input->what) + " " + Typed(input) +
                    ": " + WhatOf(output) + " would replace " + std::string(input.input->holds) +
                    ". Nothing was written."};
}

bool LooksLikeAPlot(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return name.starts_with("event-") && name.ends_with(".png");
}

}  // namespace

std::optional<FileClash> FindFileClash(std::span<const BatchFile> files) {
  std::vector<NamedFile> outputs;
  std::vector<NamedFile> inputs;
  for (const BatchFile& file : files) {
    for (const BatchOutput& output : BatchOutputs()) {
      const std::filesystem::path& path = file.job.*output.path;
      // A name that cannot be examined reaches no file the call could know of.
      if (const std::optional<FileIdentity> identity = DestinationIdentity(path)) {
        outputs.push_back({&file, &output, nullptr, path, *identity});
      }
    }
    for (const BatchInput& input : BatchInputs()) {
      for (const std::filesystem::path& path : input.paths(file.job)) {
        const std::optional<FileIdentity> identity = DestinationIdentity(path);
        // A terminal or a pipe read is not replaced by what is written to it.
        if (identity && identity->kind != FileIdentity::Kind::Special) {
          inputs.push_back({&file, nullptr, &input, path, *identity});
        }
      }
    }
  }

  std::unordered_map<FileIdentity, const NamedFile*, FileIdentityHash> written;
  for (const NamedFile& output : outputs) {
    const auto [earlier, isNew] = written.emplace(output.identity, &output);
    if (!isNew) {
      return FileClash{
          false, OptionOf(output) + " and " + OptionOf(*earlier->second) + " name the same file"};
    }
  }

  std::unordered_map<FileIdentity, const NamedFile*, FileIdentityHash> read;
  // The directories holding inputs named as plots are, by directory.
  std::unordered_map<FileIdentity, const NamedFile*, FileIdentityHash> plotLikeIn;
  for (const NamedFile& input : inputs) {
    read.emplace(input.identity, &input);
    if (LooksLikeAPlot(input.path)) {
      const std::filesystem::path parent = input.path.parent_path();
      if (const std::optional<FileIdentity> directory =
              DestinationIdentity(parent.empty() ? std::filesystem::path(".") : parent)) {
        plotLikeIn.emplace(*directory, &input);
      }
    }
  }
  for (const NamedFile& output : outputs) {
    if (const auto over = read.find(output.identity); over != read.end()) {
      return OverAnInput(output, *over->second);
    }
    if (!output.output->isDirectory) continue;
    if (const auto inside = plotLikeIn.find(output.identity); inside != plotLikeIn.end()) {
      return OverAnInput(output, *inside->second);
    }
  }
  return std::nullopt;
}

}  // namespace kelvara
