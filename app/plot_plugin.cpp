#include "app/plot_plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <utility>

#include "io/file_error.h"
#include "plots/batch_plots.h"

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

bool LoaderLackedMemory(std::string_view loaderText) {
  // The loader's own phrases for a failed mmap and for its failed allocations, and the system's
  // text of ENOMEM that it appends to others.
  static constexpr std::array<std::string_view, 3> phrases = {
      "failed to map segment", "cannot map zero-fill pages", "cannot allocate memory"};
  std::string lower(loaderText);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
    return lower.find(phrase) != std::string::npos;
  });
}

PlotPlugin::PlotPlugin(std::vector<std::filesystem::path> candidates)
    : candidates_(std::move(candidates)) {}

void* PlotPlugin::Entry(const char* name, const char* option, std::string& message) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (handle_ == nullptr) {
    std::string tried;
    bool lackedMemory = false;
    for (const std::filesystem::path& candidate : candidates_) {
      handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle_ != nullptr) break;
      const std::string text = dlerror();
      lackedMemory = lackedMemory || LoaderLackedMemory(text);
      if (!tried.empty()) tried += "; ";
      tried += text;
    }
    if (handle_ == nullptr) {
      // A plug-in that is there but cannot be mapped for want of memory is the program's
      // out-of-memory failure, as any allocation of the plots would be.
      message = lackedMemory ? FileErrorMessage(FileError::OutOfMemory)
                             : std::string("kelvara-batch: ") + option +
                                   ": the plot plug-in " KELVARA_PLOT_PLUGIN_FILE
                                   " could not be loaded (" +
                                   tried + ")";
      return nullptr;
    }
  }
  void* const entry = dlsym(handle_, name);
  if (entry == nullptr) {
    message = std::string("kelvara-batch: ") + option + ": the plot plug-in has no entry " + name;
  }
  return entry;
}

PlotWriter PlotPlugin::EventPlotWriter() {
  return [this](const ProgramState& state, const std::filesystem::path& directory,
                const MessageSink& report) {
    std::string message;
    const auto write =
        reinterpret_cast<WriteEventPlotsFunction>(Entry(WriteEventPlotsEntry, "--plots", message));
    if (write == nullptr) {
      report({message});
      return false;
    }
    const std::lock_guard<std::mutex> lock(drawing_);
    return write(state, directory, report);
  };
}

OcPlotWriter PlotPlugin::OcDiagramWriter() {
  return [this](const OcDiagram& diagram, const std::filesystem::path& file,
                const MessageSink& report) {
    std::string message;
    const auto write =
        reinterpret_cast<WriteOcPlotFunction>(Entry(WriteOcPlotEntry, "--oc-plot", message));
    if (write == nullptr) {
      report({message});
      return false;
    }
    const std::lock_guard<std::mutex> lock(drawing_);
    return write(diagram, file, report);
  };
}

}  // namespace kelvara
