#include "app/plot_plugin.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>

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

void* PlotPlugin::Entry(const char* name, std::string& problem) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (handle_ == nullptr) {
    std::string tried;
    for (const std::filesystem::path& candidate : candidates_) {
      handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle_ != nullptr) break;
      if (!tried.empty()) tried += "; ";
      tried += dlerror();
    }
    if (handle_ == nullptr) {
      problem = "the plot plug-in " KELVARA_PLOT_PLUGIN_FILE " could not be loaded (" + tried + ")";
      return nullptr;
    }
  }
  void* const entry = dlsym(handle_, name);
  if (entry == nullptr) {
    problem = std::string("the plot plug-in has no entry ") + name;
  }
  return entry;
}

PlotWriter PlotPlugin::EventPlotWriter() {
  return [this](const ProgramState& state, const std::filesystem::path& directory,
                const MessageSink& report) {
    std::string problem;
    const auto write =
        reinterpret_cast<WriteEventPlotsFunction>(Entry(WriteEventPlotsEntry, problem));
    if (write == nullptr) {
      report({"kelvara-batch: --plots: " + problem});
      return false;
    }
    const std::lock_guard<std::mutex> lock(drawing_);
    return write(state, directory, report);
  };
}

OcPlotWriter PlotPlugin::OcDiagramWriter() {
  return [this](const OcDiagram& diagram, const std::filesystem::path& file,
                const MessageSink& report) {
    std::string problem;
    const auto write = reinterpret_cast<WriteOcPlotFunction>(Entry(WriteOcPlotEntry, problem));
    if (write == nullptr) {
      report({"kelvara-batch: --oc-plot: " + problem});
      return false;
    }
    const std::lock_guard<std::mutex> lock(drawing_);
    return write(diagram, file, report);
  };
}

}  // namespace kelvara
