/*
 * Lends the batch command drawing functions that live in a shared library. Both writers follow one
 * path: Entry looks the name up through library_, a failure becomes one message and false, and
 * otherwise the pointer is cast to its function type and called with drawing_ held. The writers
 * keep a pointer to the PlotPlugin, so it must outlive them.
 */
#include "app/plot_plugin.h"

#include <utility>

#include "io/file_error.h"
#include "plots/batch_plots.h"

namespace kelvara {

std::vector<std::filesystem::path> PlotPluginCandidates(const std::filesystem::path& executable) {
  return PluginCandidates(executable, KELVARA_PLOT_PLUGIN_FILE, KELVARA_PLUGIN_FROM_BINDIR);
}

std::string PluginFaultMessage(PluginFault fault, const std::string& loaderText, const char* option,
                               const char* what, const char* entry) {
  switch (fault) {
    case PluginFault::None:
      return {};
    case PluginFault::LackedMemory:
      // A plug-in that is there but cannot be mapped for want of memory is the program's
      // out-of-memory failure, as any allocation would be.
      return FileErrorMessage(FileError::OutOfMemory);
    case PluginFault::NotLoaded:
      return std::string("kelvara-batch: ") + option + ": the " + what + " could not be loaded (" +
             loaderText + ")";
    case PluginFault::MissingEntry:
      return std::string("kelvara-batch: ") + option + ": the " + what + " has no entry " + entry;
  }
  // Reached only with a value that is none of the cases above.
  return {};
}

PlotPlugin::PlotPlugin(std::vector<std::filesystem::path> candidates)
    : library_(std::move(candidates)) {}

void* PlotPlugin::Entry(const char* name, const char* option, std::string& message) {
  PluginFault fault = PluginFault::None;
  std::string loaderText;
  void* const entry = library_.Entry(name, fault, loaderText);
  if (entry == nullptr) {
    // The plug-in's file is named when it could not be loaded; for a missing entry the entry's
    // name tells what is wanted. On success message is left as it was.
    message = PluginFaultMessage(fault, loaderText, option,
                                 fault == PluginFault::MissingEntry
                                     ? "plot plug-in"
                                     : "plot plug-in " KELVARA_PLOT_PLUGIN_FILE,
                                 name);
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
    // Taken once the entry is there, so loading happens outside this lock. The O-C writer takes
    // the same mutex: the two kinds of plot never draw at the same time through one PlotPlugin.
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
