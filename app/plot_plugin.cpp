#include "app/plot_plugin.h"

#include <dlfcn.h>

#include <string_view>
#include <system_error>
#include <utility>

#include "core/file_error.h"
#include "ui/batch_plots.h"

namespace kelvara {

std::vector<std::filesystem::path> PlotPluginCandidates(const std::filesystem::path& executable) {
  const std::filesystem::path directory = executable.parent_path();
  return {
      directory / KELVARA_PLOT_PLUGIN_FILE,
      (directory / KELVARA_PLOT_PLUGIN_FROM_BINDIR / KELVARA_PLOT_PLUGIN_FILE).lexically_normal()};
}

std::filesystem::path RunningExecutable() {
  std::error_code unknown;
  return std::filesystem::read_symlink("/proc/self/exe", unknown);
}

PlotPlugin::PlotPlugin(std::vector<std::filesystem::path> candidates)
    : candidates_(std::move(candidates)) {}

namespace {

// The system's loader says why a library could not be mapped only in words: with the process's
// memory exhausted (an address-space limit, say) it cannot map a library's segments. That is the
// program's own "Out of memory.", not a plug-in that is missing or broken.
bool LoaderRanOutOfMemory(std::string_view loaderText) {
  return loaderText.find("failed to map segment") != std::string_view::npos ||
         loaderText.find("annot allocate memory") != std::string_view::npos;
}

}  // namespace

void* PlotPlugin::Entry(const char* name, PluginProblem& problem) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (handle_ == nullptr) {
    std::string tried;
    bool outOfMemory = false;
    for (const std::filesystem::path& candidate : candidates_) {
      handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle_ != nullptr) break;
      const std::string loaderText = dlerror();
      outOfMemory = outOfMemory || LoaderRanOutOfMemory(loaderText);
      if (!tried.empty()) tried += "; ";
      tried += loaderText;
    }
    if (handle_ == nullptr) {
      problem.outOfMemory = outOfMemory;
      problem.text =
          "the plot plug-in " KELVARA_PLOT_PLUGIN_FILE " could not be loaded (" + tried + ")";
      return nullptr;
    }
  }
  void* const entry = dlsym(handle_, name);
  if (entry == nullptr) {
    problem.text = std::string("the plot plug-in has no entry ") + name;
  }
  return entry;
}

void PlotPlugin::ReportProblem(const PluginProblem& problem, const char* option,
                               const std::filesystem::path& target, const MessageSink& report) {
  if (!report) return;
  if (problem.outOfMemory) {
    report({FileErrorMessage(FileError::OutOfMemory), target.string()});
  } else {
    report({std::string("kelvara-batch: ") + option + ": " + problem.text});
  }
}

PlotWriter PlotPlugin::EventPlotWriter() {
  return [this](const ProgramState& state, const std::filesystem::path& directory,
                const MessageSink& report) {
    PluginProblem problem;
    const auto write =
        reinterpret_cast<WriteEventPlotsFunction>(Entry(WriteEventPlotsEntry, problem));
    if (write == nullptr) {
      ReportProblem(problem, "--plots", directory, report);
      return false;
    }
    const std::lock_guard<std::mutex> lock(drawing_);
    return write(state, directory, report);
  };
}

OcPlotWriter PlotPlugin::OcDiagramWriter() {
  return [this](const OcDiagram& diagram, const std::filesystem::path& file,
                const MessageSink& report) {
    PluginProblem problem;
    const auto write = reinterpret_cast<WriteOcPlotFunction>(Entry(WriteOcPlotEntry, problem));
    if (write == nullptr) {
      ReportProblem(problem, "--oc-plot", file, report);
      return false;
    }
    const std::lock_guard<std::mutex> lock(drawing_);
    return write(diagram, file, report);
  };
}

}  // namespace kelvara
